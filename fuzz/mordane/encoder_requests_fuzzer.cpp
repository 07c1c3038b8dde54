// Requests from the encoder channel are another process's bytes: the record and the data area
// are fed to the request handler as they arrive, with the recording toolkit loaded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mordane/AmtToolkit.h"
#include "mordane/AmtTrackManager.h"
#include "encoder-channel/EncodeRequest.h"
#include "mordane/RequestHandler.h"

namespace {

// Smaller than the real data area, so each run stays cheap; the handler is told its true size.
constexpr size_t kDataAreaSize = 1 << 20;

AmtToolkit& loadedToolkit() {
    static AmtToolkit* toolkit = [] {
        auto* loaded = new AmtToolkit();
        AmtTrackManager tracks(*loaded);
        RequestHandler handler(*loaded, tracks);
        std::vector<uint8_t> record(ENCODE_REQUEST_SIZE, 0);
        auto* request = reinterpret_cast<EncodeRequest*>(record.data());
        request->command = ENCODE_INIT;
        copyFieldText(request->init.toolkitDirectory, RECORDING_TOOLKIT_DIR);
        handler.execute(*request, nullptr, 0);
        if (request->status != ENCODE_STATUS_OK) {
            __builtin_trap();
        }
        return loaded;
    }();
    return *toolkit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    AmtToolkit& toolkit = loadedToolkit();
    static std::vector<uint8_t> record(ENCODE_REQUEST_SIZE);
    static std::vector<uint8_t> data(kDataAreaSize);

    // Up to three requests in a row, so that writes can follow an open in one input.
    AmtTrackManager tracks(toolkit);
    RequestHandler handler(toolkit, tracks);
    for (int step = 0; step < 3 && size > 0; ++step) {
        const size_t recordBytes = size < ENCODE_REQUEST_SIZE ? size : ENCODE_REQUEST_SIZE;
        std::memset(record.data(), 0, record.size());
        std::memcpy(record.data(), bytes, recordBytes);
        bytes += recordBytes;
        size -= recordBytes;
        const size_t dataBytes = size < 4096 ? size : 4096;
        std::memcpy(data.data(), bytes, dataBytes);
        bytes += dataBytes;
        size -= dataBytes;

        auto* request = reinterpret_cast<EncodeRequest*>(record.data());
        // INIT loads a library from a path in the record: never from fuzzed bytes.
        if (request->command == ENCODE_INIT) {
            continue;
        }
        handler.execute(*request, data.data(), data.size());
    }
    return 0;
}
