/*
 * Drives the encoder channel from the export side. Each public call hands send a command and a
 * lambda that fills the shared request record and data area. send then signals the other side,
 * waits for completion and copies the status and error text back into an Answer. Only one request
 * can be in flight at a time, since every call waits for its own answer before returning.
 */
#include "amt-toolkit/tests/support/ExportClient.h"

#include <cstring>

#include "encoder-channel/ShMem.h"

namespace amt_test {

namespace {

// Long enough for a DNxHD frame under the sanitizers on a busy machine.
constexpr uint32_t kAnswerWaitMs = 60000;

}  // namespace

// Returns answered false when the channel refuses to begin the request, or when the start signal
// or the wait fails. An Answer that was not answered keeps status -1 and trackId -1. A track id is
// read only from a successful ENCODE_OPEN_TRACK. The lambda must finish filling the record before
// SignalStart, because the other side reads the record once started.
template <typename Fill>
ExportClient::Answer ExportClient::send(int32_t command, Fill fill) {
    Answer answer;
    if (!channel_.BeginRequest(command)) {
        return answer;
    }
    EncodeRequest& record = *channel_.Record();
    fill(record, channel_.DataArea());
    // && skips the wait when signalling fails. The wait gives up after kAnswerWaitMs, which is 60
    // s.
    answer.answered = channel_.SignalStart() && channel_.WaitForDone(kAnswerWaitMs);
    if (answer.answered) {
        answer.status = record.status;
        answer.errorText = fieldText(record.errorText);
        if (command == ENCODE_OPEN_TRACK && record.status == ENCODE_STATUS_OK) {
            answer.trackId = record.openTrack.trackId;
        }
    }
    return answer;
}

ExportClient::Answer ExportClient::init(const std::string& toolkitDirectory) {
    return send(ENCODE_INIT, [&](EncodeRequest& record, uint8_t*) {
        record.init.debugFlag = 0;
        copyFieldText(record.init.toolkitDirectory, toolkitDirectory.c_str());
    });
}

ExportClient::Answer ExportClient::openTrack(
    const std::string& path, int32_t audioTracks,
    const std::pair<std::string, std::string>& descriptions) {
    // Both description texts go into the data area back to back, each with its terminating NUL. A
    // 10-character compressed text fills bytes 0 to 10, and the uncompressed text starts at byte
    // 11.
    return send(ENCODE_OPEN_TRACK, [&](EncodeRequest& record, uint8_t* data) {
        copyFieldText(record.openTrack.path, path.c_str());
        record.openTrack.audioTrackCount = audioTracks;
        const std::string& compressed = descriptions.first;
        const std::string& uncompressed = descriptions.second;
        std::memcpy(data, compressed.c_str(), compressed.size() + 1);
        std::memcpy(data + compressed.size() + 1, uncompressed.c_str(), uncompressed.size() + 1);
    });
}

ExportClient::Answer ExportClient::writeFrame(int32_t trackId, int32_t frameNumber,
                                              const std::vector<uint8_t>& frame) {
    return send(ENCODE_WRITE_FRAME, [&](EncodeRequest& record, uint8_t* data) {
        record.writeFrame.trackId = trackId;
        record.writeFrame.frameNumber = frameNumber;
        // The count is narrowed to int32_t, while memcpy copies the full size of the vector.
        record.writeFrame.byteCount = static_cast<int32_t>(frame.size());
        std::memcpy(data, frame.data(), frame.size());
    });
}

ExportClient::Answer ExportClient::writeAudio(int32_t trackId, int64_t frameNumber,
                                              const std::vector<std::vector<uint8_t>>& chunks) {
    return send(ENCODE_WRITE_AUDIO, [&](EncodeRequest& record, uint8_t* data) {
        record.writeAudio.trackId = trackId;
        record.writeAudio.frameNumber = frameNumber;
        // The chunk size is taken from the first chunk only, and an empty list gives 0. The chunks
        // are copied one after another into the data area.
        record.writeAudio.chunkByteCount = chunks.empty() ? 0 : int64_t(chunks[0].size());
        for (const std::vector<uint8_t>& chunk : chunks) {
            std::memcpy(data, chunk.data(), chunk.size());
            data += chunk.size();
        }
    });
}

ExportClient::Answer ExportClient::closeTrack(int32_t trackId) {
    return send(ENCODE_CLOSE_TRACK,
                [&](EncodeRequest& record, uint8_t*) { record.closeTrack.trackId = trackId; });
}

ExportClient::Answer ExportClient::quit() {
    // The lambda fills nothing, so the command alone tells the other side to quit.
    return send(ENCODE_QUIT, [](EncodeRequest&, uint8_t*) {});
}

}  // namespace amt_test
