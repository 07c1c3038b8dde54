/*
 * Runs a client ShMem against FakeServer, a second ShMem on the same names served from its own
 * thread. The tests cover: answers matched to their requests, the refusals after a time-out, a
 * late answer kept out of the next request, name removal after an answered quit, and whole
 * requests under the channel lock from many threads. The server thread loops over WaitForStart,
 * Open, the answer callback and SignalDone. Its destructor wakes the thread through the start
 * event before joining it.
 */
#include "encoder-channel/ShMem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "encoder-channel/tests/support/ChannelTestEnvironment.h"
#include "encoder-channel/ShMemAutoLock.h"

namespace {

// Long enough that only a broken channel times out.
constexpr uint32_t kAnswerWaitMs = 10000;
// Short enough to force a time-out against a server held back on purpose.
constexpr uint32_t kShortWaitMs = 150;

// The server end of a channel on a thread of its own; `answer` handles every request it can read
// and returns false to leave the loop, as ENCODE_QUIT does.
class FakeServer {
public:
    FakeServer(const std::string& name, std::function<bool(EncodeRequest&)> answer)
        : channel_(name), answer_(std::move(answer)), thread_([this] { serve(); }) {}

    // stopping_ is set before the start event is posted, so the woken thread leaves its loop
    // instead of serving a request. The semaphore is opened without O_CREAT and posted only if it
    // exists.
    ~FakeServer() {
        stopping_ = true;
        sem_t* start = sem_open(ShMem::StartEventName(channel_.Name()).c_str(), 0);
        if (start != SEM_FAILED) {
            sem_post(start);
            sem_close(start);
        }
        thread_.join();
    }

private:
    void serve() {
        // stopping_ is checked after each wake-up, because the destructor's own post also ends the
        // wait.
        while (channel_.WaitForStart() && !stopping_) {
            // Open is tried for every request. On failure SignalDone is still called, yet
            // AServerThatCannotMapTheChannelGivesNoAnswer expects the client to get no answer.
            if (!channel_.Open()) {
                channel_.SignalDone();
                continue;
            }
            // The callback edits the shared record in place; SignalDone then hands it back.
            const bool goOn = answer_(*channel_.Record());
            channel_.SignalDone();
            if (!goOn) {
                return;
            }
        }
    }

    ShMem channel_;
    std::function<bool(EncodeRequest&)> answer_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// One whole request. The steps short-circuit, so a refused BeginRequest sends nothing.
bool send(ShMem& client, int32_t command, uint32_t waitMs = kAnswerWaitMs) {
    return client.BeginRequest(command) && client.SignalStart() && client.WaitForDone(waitMs);
}

TEST(ShMemConcurrencyTest, EachAnswerComesBackToItsRequest) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    std::atomic<bool> cleanRequest{false};
    FakeServer server(environment.ChannelName(), [&](EncodeRequest& request) {
        if (request.command == ENCODE_OPEN_TRACK) {
            cleanRequest = request.status == 0 && request.errorText[0] == '\0' &&
                           request.openTrack.trackId == 0 && request.openTrack.audioTrackCount == 2;
            request.openTrack.trackId = 5;
        } else {
            request.status = ENCODE_STATUS_FAILED;
            copyFieldText(request.errorText, "bad frame");
        }
        return true;
    });

    // Stale values are planted before BeginRequest, to show that it clears status and the
    // OPEN_TRACK answer.
    client.Record()->openTrack.trackId = 99;
    client.Record()->status = 7;
    ASSERT_TRUE(client.BeginRequest(ENCODE_OPEN_TRACK));
    // A parameter written after BeginRequest must reach the server as written.
    client.Record()->openTrack.audioTrackCount = 2;
    ASSERT_TRUE(client.SignalStart());
    ASSERT_TRUE(client.WaitForDone(kAnswerWaitMs));
    // cleanRequest is atomic because the server thread sets it.
    EXPECT_TRUE(cleanRequest);
    // The server leaves status alone for OPEN_TRACK, so what BeginRequest wrote must read as
    // ENCODE_STATUS_OK.
    EXPECT_EQ(client.Record()->status, ENCODE_STATUS_OK);
    EXPECT_EQ(client.Record()->openTrack.trackId, 5);

    ASSERT_TRUE(send(client, ENCODE_WRITE_FRAME));
    EXPECT_EQ(client.Record()->status, ENCODE_STATUS_FAILED);
    EXPECT_EQ(fieldText(client.Record()->errorText), "bad frame");
}

TEST(ShMemConcurrencyTest, AServerThatCannotMapTheChannelGivesNoAnswer) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    // The mapping is smaller than ENCODE_MAPPING_SIZE, so the server's Open refuses it.
    ASSERT_TRUE(client.Create(ENCODE_REQUEST_SIZE + 4096));
    FakeServer server(environment.ChannelName(), [](EncodeRequest&) { return true; });

    EXPECT_FALSE(send(client, ENCODE_INIT, kShortWaitMs));
    // After the time-out the channel is out of step and refuses a new request.
    EXPECT_FALSE(client.BeginRequest(ENCODE_INIT));
}

TEST(ShMemConcurrencyTest, ALateAnswerIsNotTakenForTheNextRequest) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> served{0};
    FakeServer server(environment.ChannelName(), [&](EncodeRequest& request) {
        // The first request blocks until the client has given up on it, so its answer arrives
        // late.
        if (served++ == 0) {
            released.wait();
            request.status = ENCODE_STATUS_FAILED;
            copyFieldText(request.errorText, "late");
            request.openTrack.trackId = 77;
        } else {
            request.openTrack.trackId = 3;
        }
        return true;
    });

    EXPECT_FALSE(send(client, ENCODE_OPEN_TRACK, kShortWaitMs));
    // The server still reads the abandoned request: the record must stay as it is.
    EXPECT_FALSE(client.BeginRequest(ENCODE_OPEN_TRACK));
    EXPECT_FALSE(client.SignalStart());

    release.set_value();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The client polls every 5 ms, for up to 10 s, until the late answer has come and BeginRequest
    // accepts again.
    while (!client.BeginRequest(ENCODE_OPEN_TRACK) && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(client.SignalStart());
    ASSERT_TRUE(client.WaitForDone(kAnswerWaitMs));
    EXPECT_EQ(client.Record()->status, ENCODE_STATUS_OK);
    // The answer must be the second request's (3), not the late one's (77 with a failed status).
    EXPECT_EQ(client.Record()->openTrack.trackId, 3);
    // Exactly two requests reached the server: the refused calls sent nothing.
    EXPECT_EQ(served, 2);
}

TEST(ShMemConcurrencyTest, AnAnsweredQuitRemovesTheNames) {
    ChannelTestEnvironment environment;
    // Held in a unique_ptr so the client can be destroyed while the server object is still alive.
    auto client = std::make_unique<ShMem>(environment.ChannelName());
    ASSERT_TRUE(client->Create(ENCODE_MAPPING_SIZE));
    FakeServer server(environment.ChannelName(),
                      [](EncodeRequest& request) { return request.command != ENCODE_QUIT; });
    ASSERT_TRUE(send(*client, ENCODE_QUIT));
    // Destroying the client after the answered quit must remove the mapping's name.
    client.reset();
    const int fd = shm_open(ShMem::MappingName(environment.ChannelName()).c_str(), O_RDONLY, 0);
    EXPECT_LT(fd, 0);
    if (fd >= 0) {
        close(fd);
    }
}

// Four threads each send 25 requests with unique frame numbers (t * 1000 + i; thread 2's fourth
// request is 2003). The server answers with twice the frame (4006) and yields to widen the races.
TEST(ShMemConcurrencyTest, TheLockKeepsRequestsOfManyThreadsWhole) {
    ChannelTestEnvironment environment;
    ShMem client(environment.ChannelName());
    ASSERT_TRUE(client.Create(ENCODE_MAPPING_SIZE));
    FakeServer server(environment.ChannelName(), [](EncodeRequest& request) {
        std::this_thread::yield();
        request.writeFrame.byteCount = request.writeFrame.frameNumber * 2;
        return true;
    });

    constexpr int kThreads = 4;
    constexpr int kRequests = 25;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                const int32_t frame = t * 1000 + i;
                // The lock spans everything from BeginRequest to reading the answer; without it,
                // another thread could rewrite the record or the data area mid-request.
                ShMemAutoLock lock(&client);
                if (!client.BeginRequest(ENCODE_WRITE_FRAME)) {
                    ++mismatches;
                    continue;
                }
                client.Record()->writeFrame.frameNumber = frame;
                // The sending thread's index in the first data byte shows whether the data area
                // stayed its own through the answer.
                client.DataArea()[0] = static_cast<uint8_t>(t);
                const bool answered = client.SignalStart() && client.WaitForDone(kAnswerWaitMs);
                if (!answered || client.Record()->writeFrame.byteCount != frame * 2 ||
                    client.DataArea()[0] != t) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
