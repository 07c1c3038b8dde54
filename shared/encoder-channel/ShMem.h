#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "encoder-channel/EncodeRequest.h"

class InstanceLock;

// Mutual exclusion of whole requests among the threads of the client process.
class ShMemLockPool {
public:
    // False when the calling thread holds the lock already: taking it again would never return.
    bool Lock();
    // False when the calling thread does not hold the lock.
    bool Unlock();

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// One encoder channel: the POSIX shared memory object "/ShMem_<name>" (the request record and the
// data area) and the named semaphores "/ShMem_<name>_Start" and "/ShMem_<name>_Done", used as
// auto-reset events. Exactly one request is in flight at a time.
//
// A client request, under the channel lock (ShMemAutoLock), is:
//   BeginRequest(command)   false: fail the request without touching the record
//   fill Record()'s parameters and DataArea()
//   SignalStart()           false: fail
//   WaitForDone(ms)         false: fail; no answer came in time
//   read Record()->status (ENCODE_STATUS_OK or not) and the answer fields
// After a time-out the channel is out of step: BeginRequest refuses until the server has answered
// the abandoned request, so the record is never rewritten under a server that still reads it and a
// late answer is never taken for the next request's.
//
// The channel's names are one per machine. The client that created them holds the export's lock
// (InstanceLock::kExportSuffix) until it destroys the channel, so a second export is refused; and
// names are removed only by whoever holds both that lock and the server's, when nobody can be
// using them, so no one's objects vanish under them and nothing is left behind.
class ShMem {
public:
    // Checked between the slices of a wait; false when the other side has ended, which ends the
    // wait at once.
    using StillThere = std::function<bool()>;

    explicit ShMem(const std::string& name);
    virtual ~ShMem();
    ShMem(const ShMem&) = delete;
    ShMem& operator=(const ShMem&) = delete;

    const std::string& Name() const { return name_; }
    // Why the last operation that failed did so; the caller decides whether and where to say it.
    const std::string& LastError() const { return error_; }
    // Both events are open; without them no request can travel.
    bool HasEvents() const { return startEvent_ != nullptr && doneEvent_ != nullptr; }
    bool IsMapped() const { return record_ != nullptr; }
    EncodeRequest* Record() const { return record_; }
    uint8_t* DataArea() const { return dataArea_; }
    size_t DataAreaSize() const { return mappedSize_ > 0 ? mappedSize_ - ENCODE_REQUEST_SIZE : 0; }

    // Server side.
    // Maps the mapping the client created; false when it does not exist, is smaller than
    // ENCODE_MAPPING_SIZE, or another user owns or may open it. The events are refused in the
    // same cases: another user's objects under our names could feed the server any request.
    bool Open();
    // Waits for a start without time-out; false when the event is unusable or `client` says the
    // client has ended.
    bool WaitForStart(const StillThere& client = {});
    // Stamps the answer with the request's serial and sets the done event.
    bool SignalDone();

    // Client side.
    // Takes the export's lock and creates and maps the mapping of `size` bytes, with names made
    // afresh: names left by a process that died are removed. Refused at once while another
    // export holds the channel. A server still running has outlived its export (which ended
    // without a quit): it is given kEndedExportServerWaitMs to end by itself, and is never talked
    // to. A lock file of another user is refused at once. A failed Create leaves nothing behind.
    bool Create(uint64_t size);
    bool Lock();
    bool Unlock();
    // Writes the command, status 0 and an empty error text (and 0 into the OPEN_TRACK answer).
    bool BeginRequest(int32_t command);
    bool SignalStart();
    // True when the server answered this request within `milliseconds`; false at once when
    // `server` says the server has ended.
    bool WaitForDone(uint32_t milliseconds, const StillThere& server = {});

    // Removes the channel's names when no export and no server can be using them: a server whose
    // export has ended calls it, holding its single-instance lock (`holdingServerLock`).
    void RemoveUnusedNames(bool holdingServerLock);

    // Longest channel name whose kernel object names fit the system's limits.
    static constexpr size_t kMaxNameLength = 239;
    // How long the client waits, after an answered ENCODE_QUIT, for the server to let go of its
    // single-instance lock, so that a server started right afterwards does not find it taken.
    static constexpr unsigned kEndingServerWaitMs = 2000;
    // How long Create waits for a server whose export has ended to notice it and end.
    static constexpr unsigned kEndedExportServerWaitMs = 3000;
    // How often a wait with a StillThere check looks at the other side.
    static constexpr uint32_t kWatchSliceMs = 100;

    static std::string MappingName(const std::string& name) { return "/ShMem_" + name; }
    static std::string StartEventName(const std::string& name) {
        return "/ShMem_" + name + "_Start";
    }
    static std::string DoneEventName(const std::string& name) { return "/ShMem_" + name + "_Done"; }

private:
    bool Fail(const std::string& reason);
    bool CreateLocked(uint64_t size);
    sem_t* OpenPrivateEvent(const std::string& name);
    bool OpenEvents();
    void CloseEvents();
    void DrainEvents();
    void RemoveNames();
    void ReleaseNames();
    bool MapView(int fd, size_t size);
    void Unmap();
    bool Resynchronise();

    std::string name_;
    bool nameValid_ = false;
    std::string error_;
    sem_t* startEvent_ = nullptr;
    sem_t* doneEvent_ = nullptr;
    EncodeRequest* record_ = nullptr;
    uint8_t* dataArea_ = nullptr;
    size_t mappedSize_ = 0;
    ShMemLockPool lockPool_;
    // Held from a successful Create to the end of the object.
    std::unique_ptr<InstanceLock> exportLock_;

    // Client state, used under the channel lock.
    bool created_ = false;
    uint32_t serial_ = 0;
    int32_t pendingCommand_ = 0;
    bool requestBegun_ = false;
    bool awaitingAnswer_ = false;
    bool outOfStep_ = false;
    uint32_t resynchroniseWaitMs_ = 0;
    bool quitAnswered_ = false;
};
