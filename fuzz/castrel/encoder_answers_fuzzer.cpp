// Answers of a hostile encoder process, as Castrel reads them back over the
// channel. Two export nodes share one encoder, as two exports of one host do:
// node B's requests are answered as Mordane answers them, node A's from the
// bytes. The target serves the channel itself, in a thread; the encoder
// process the nodes start only idles.
//
// Each input: B opens a track; A opens one and (when it got one) closes it;
// B closes its track. Frames are left out: each costs the host's conversion
// of a whole 720 x 480 raster (some 50 ms under the sanitizers), and their
// answer is read as the close's is, under the same track id. Per answer to
// A, in order:
//   one byte: bit 0 a failure (then the status, four bytes; 0 reads as 1),
//             bit 1 a track id of the bytes (four bytes; OPEN_TRACK only),
//             bit 2 B's track id (OPEN_TRACK only)
//   64 bytes: the error text, as they come (no terminator needed)
//   the rest of the parameters and the reserved bytes of the record come from
//   the next bytes too, so nothing else in the record is trusted either.
//
// Whatever A is answered: a failure is reported as "Castrel: Failed to ..."
// with at most the text's 63 bytes, escaped, a track id that is negative or
// B's is a failure of the open, and every request of A names the track A was
// given.

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "castrel/CastrelNode.h"
#include "encoder-channel/EncodeRequest.h"
#include "encoder-channel/InstanceLock.h"
#include "encoder-channel/MordaneShMem.h"
#include "encoder-channel/ShMem.h"
#include "host/Config.h"
#include "standin/StandinHost.h"
#include "support/FuzzedBytes.h"

namespace {

[[noreturn]] void fail() {
    std::abort();
}

void require(bool condition, int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "encoder answers: check of line %d failed\n", line);
        fail();
    }
}

using Script = kestrune_fuzz::FuzzedBytes;

int32_t readInt32(Script& script) {
    uint32_t value = 0;
    script.read(&value, sizeof value);
    return int32_t(value);
}

enum class Caller { honest, hostile };

// What the server was asked and answered; the main thread reads it only while
// no request is in flight.
struct Exchange {
    Caller caller = Caller::honest;
    Script* script = nullptr;
    // The track each node was answered with, while it is open.
    std::map<Caller, int32_t> openTracks;
    int32_t answeredId = 0;
    bool failed = false;
    std::string errorText;  // what a failure's text reads as, up to its 63rd byte
    int requests = 0;
    int32_t lastCommand = 0;
};

Exchange exchange;
std::string channelName;
std::string homeFolder;

// The lowest id no node holds, as Mordane gives them.
int32_t freeTrackId() {
    for (int32_t id = 0;; ++id) {
        bool held = false;
        for (const auto& open : exchange.openTracks) {
            held = held || open.second == id;
        }
        if (!held) {
            return id;
        }
    }
}

int32_t requestTrack(const EncodeRequest& record) {
    switch (record.command) {
        case ENCODE_CLOSE_TRACK:
            return record.closeTrack.trackId;
        case ENCODE_WRITE_FRAME:
            return record.writeFrame.trackId;
        default:
            return record.writeAudio.trackId;
    }
}

void answerHonestly(EncodeRequest& record) {
    record.status = ENCODE_STATUS_OK;
    if (record.command == ENCODE_OPEN_TRACK) {
        record.openTrack.trackId = freeTrackId();
        exchange.openTracks[exchange.caller] = record.openTrack.trackId;
    }
}

void answerFromScript(EncodeRequest& record) {
    Script& script = *exchange.script;
    const uint8_t flags = script.next();
    int32_t status = ENCODE_STATUS_OK;
    if ((flags & 1) != 0) {
        status = readInt32(script);
        status = status == ENCODE_STATUS_OK ? ENCODE_STATUS_FAILED : status;
    }
    const int32_t command = record.command;
    const uint32_t requestSerial = record.requestSerial;
    // Everything after the status, serials aside, is the script's.
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    script.read(bytes + offsetof(EncodeRequest, errorText),
                offsetof(EncodeRequest, requestSerial) - offsetof(EncodeRequest, errorText));
    script.read(bytes + offsetof(EncodeRequest, reserved), sizeof record.reserved);
    record.command = command;
    record.status = status;
    record.requestSerial = requestSerial;
    exchange.failed = status != ENCODE_STATUS_OK;
    exchange.errorText = std::string(record.errorText, strnlen(record.errorText, 63));
    if (command == ENCODE_OPEN_TRACK) {
        int32_t id = freeTrackId();
        if ((flags & 2) != 0) {
            id = readInt32(script);
        } else if ((flags & 4) != 0 && exchange.openTracks.count(Caller::honest) != 0) {
            id = exchange.openTracks[Caller::honest];
        }
        record.openTrack.trackId = id;
        exchange.answeredId = id;
    }
}

// The channel as Mordane opens it: only once the export's start made it, so
// that its events are the ones the start made too.
// True once Castrel has mapped the channel, and so made its events.
bool channelMapped() {
    const int mapping = shm_open(ShMem::MappingName(channelName).c_str(), O_RDONLY, 0);
    if (mapping < 0) {
        return false;
    }
    close(mapping);
    return true;
}

std::unique_ptr<ShMem> openChannel() {
    for (int opened = 0;;) {
        // An object made before Castrel's would make the events itself and
        // remove them again when its open fails, under Castrel's hands.
        if (!channelMapped()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        auto channel = std::make_unique<ShMem>(channelName);
        if (channel->Open() && ++opened == 2) {
            return channel;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void serve() {
    const std::unique_ptr<ShMem> channel = openChannel();
    ShMem& server = *channel;
    while (server.WaitForStart()) {
        EncodeRequest& record = *server.Record();
        ++exchange.requests;
        exchange.lastCommand = record.command;
        if (record.command == ENCODE_CLOSE_TRACK || record.command == ENCODE_WRITE_FRAME ||
            record.command == ENCODE_WRITE_AUDIO) {
            // Every node names the track it was given, never another's.
            const auto own = exchange.openTracks.find(exchange.caller);
            require(own != exchange.openTracks.end() && own->second == requestTrack(record));
        }
        if (exchange.caller == Caller::hostile && exchange.script != nullptr &&
            record.command != ENCODE_INIT && record.command != ENCODE_QUIT) {
            answerFromScript(record);
        } else {
            answerHonestly(record);
        }
        if (record.command == ENCODE_CLOSE_TRACK) {
            exchange.openTracks.erase(exchange.caller);
        }
        server.SignalDone();
    }
}

void removeChannel() {
    // Letting go of the channel takes its lock file; then nothing is left.
    MordaneShMem::Destroy();
    shm_unlink(ShMem::MappingName(channelName).c_str());
    sem_unlink(ShMem::StartEventName(channelName).c_str());
    sem_unlink(ShMem::DoneEventName(channelName).c_str());
    unlink(InstanceLock(channelName).Path().c_str());
    std::error_code ignored;
    std::filesystem::remove_all(homeFolder, ignored);
}

// The one failure line of the action, with the text Castrel read.
bool reported(const char* action) {
    const std::string prefix = std::string("Castrel: Failed to ") + action + ": ";
    bool found = false;
    for (const standin::Message& message : standin::messages()) {
        if (message.level == standin::Level::error && message.text.rfind(prefix, 0) == 0) {
            found = true;
        }
    }
    return found;
}

// The failure line with Mordane's text whole and escaped, after what names the request's object
// (the clip's path for an open, quoted).
void requireReportedText(const char* action, const std::string& object = std::string()) {
    const std::string line = std::string("Castrel: Failed to ") + action + ": " +
                             (object.empty() ? object : quoted_name(object) + ": ") +
                             escaped_text(exchange.errorText);
    bool found = false;
    for (const standin::Message& message : standin::messages()) {
        found = found || (message.level == standin::Level::error && message.text == line);
    }
    require(found);
}

struct Nodes {
    CastrelNode* honest;
    CastrelNode* hostile;
    std::string home;
};

Nodes& nodes() {
    static Nodes made = [] {
        char pattern[] = "/tmp/kestrune-castrel-fuzz-XXXXXX";
        const char* home = mkdtemp(pattern);
        require(home != nullptr);
        homeFolder = home;
        channelName = "CastrelFuzz" + std::to_string(getpid());
        setenv("MORDANE_TEST_CHANNEL", channelName.c_str(), 1);
        std::atexit(removeChannel);
        standin::reset();
        standin::set_host_directory(home);
        qvrv_set_key("QV_AMT_BIN_PATH", home);
        std::thread(serve).detach();
        Nodes n{new CastrelNode(), new CastrelNode(), home};
        for (CastrelNode* node : {n.honest, n.hostile}) {
            // 480i DV: the smallest raster of the table.
            standin::change(node, "codec", 43, 3);
            if (!node->StartOutput()) {
                std::fprintf(stderr, "the export could not start (%zu messages)\n",
                             standin::messages().size());
                for (const standin::Message& message : standin::messages()) {
                    std::fprintf(stderr, "%s\n", message.text.c_str());
                }
                fail();
            }
        }
        return n;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Nodes& n = nodes();
    static const std::string honestPath = n.home + "/Honest";
    static const std::string hostilePath = n.home + "/Hostile";
    Script script(data, size);

    exchange.caller = Caller::honest;
    require(n.honest->OpenTrack(honestPath.c_str(), 0, nullptr, nullptr, nullptr, nullptr));
    const int32_t honestId = exchange.openTracks.at(Caller::honest);

    exchange.caller = Caller::hostile;
    exchange.script = &script;
    exchange.failed = false;
    exchange.errorText.clear();
    standin::clear_messages();
    const bool opened =
        n.hostile->OpenTrack(hostilePath.c_str(), 0, nullptr, nullptr, nullptr, nullptr);
    if (exchange.failed) {
        require(!opened);
        requireReportedText("open track", hostilePath);
    }
    if (opened) {
        // The track it took is its own.
        require(exchange.answeredId >= 0 && exchange.answeredId != honestId);
        exchange.openTracks[Caller::hostile] = exchange.answeredId;
    } else {
        require(reported("open track"));
    }
    if (opened) {
        standin::clear_messages();
        n.hostile->CloseTrack();
        if (exchange.failed) {
            requireReportedText("close track");
        }
    }
    exchange.openTracks.erase(Caller::hostile);
    exchange.script = nullptr;

    exchange.caller = Caller::honest;
    n.honest->CloseTrack();
    require(exchange.openTracks.count(Caller::honest) == 0);
    return 0;
}
