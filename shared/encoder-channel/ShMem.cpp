#include "encoder-channel/ShMem.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "encoder-channel/InstanceLock.h"

namespace {

// The serials are read while the other side may be writing them, so they travel atomically.
uint32_t* serialField(EncodeRequest* record, size_t offset) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(record) + offset);
}

uint32_t loadSerial(EncodeRequest* record, size_t offset) {
    return __atomic_load_n(serialField(record, offset), __ATOMIC_ACQUIRE);
}

void storeSerial(EncodeRequest* record, size_t offset, uint32_t serial) {
    __atomic_store_n(serialField(record, offset), serial, __ATOMIC_RELEASE);
}

// Set the event unless it is set already: the semaphore then behaves as an auto-reset event.
bool postEvent(sem_t* event) {
    int value = 0;
    if (sem_getvalue(event, &value) == 0 && value > 0) {
        return true;
    }
    return sem_post(event) == 0;
}

timespec deadlineAfter(uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

// False with errno set (ETIMEDOUT when the deadline passed).
bool waitEventUntil(sem_t* event, const timespec& deadline) {
    while (sem_clockwait(event, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool passed(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return !before(now, deadline);
}

// Only objects of our own that nobody else may open can carry requests: another user's object
// under the same name could feed the server any request, or read the frames.
bool ownedPrivately(const struct stat& status) {
    return status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

std::string ownershipProblem(const std::string& what, const struct stat& status) {
    return what + (status.st_uid != geteuid() ? " belongs to another user"
                                              : " may be opened by other users");
}

// Where the system keeps a named semaphore.
std::string eventPath(const std::string& name) {
    return "/dev/shm/sem." + name.substr(1);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool ShMemLockPool::Lock() {
    if (owner_.load() == std::this_thread::get_id()) {
        return false;
    }
    mutex_.lock();
    owner_.store(std::this_thread::get_id());
    return true;
}

bool ShMemLockPool::Unlock() {
    if (owner_.load() != std::this_thread::get_id()) {
        return false;
    }
    owner_.store(std::thread::id());
    mutex_.unlock();
    return true;
}

bool ShMem::Fail(const std::string& reason) {
    error_ = reason;
    return false;
}

// A semaphore we make is ours. One that exists is taken only when it is ours and private before
// and after it is opened, as the same file: in the sticky shared folder nobody else can replace a
// file of ours, so the one opened is the one checked.
sem_t* ShMem::OpenPrivateEvent(const std::string& name) {
    sem_t* event = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (event != SEM_FAILED) {
        return event;
    }
    if (errno != EEXIST) {
        Fail("cannot create semaphore " + name + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat before {};
    if (stat(eventPath(name).c_str(), &before) != 0) {
        Fail("cannot inspect semaphore " + name + ": " + std::strerror(errno));
        return nullptr;
    }
    if (!ownedPrivately(before)) {
        Fail(ownershipProblem("semaphore " + name, before));
        return nullptr;
    }
    event = sem_open(name.c_str(), 0);
    if (event == SEM_FAILED) {
        Fail("cannot open semaphore " + name + ": " + std::strerror(errno));
        return nullptr;
    }
    struct stat after {};
    if (stat(eventPath(name).c_str(), &after) != 0 || !sameFile(before, after) ||
        !ownedPrivately(after)) {
        sem_close(event);
        Fail("semaphore " + name + " changed while it was opened");
        return nullptr;
    }
    return event;
}

ShMem::ShMem(const std::string& name)
    : name_(name),
      nameValid_(!name.empty() && name.size() <= kMaxNameLength &&
                 name.find('/') == std::string::npos) {
    OpenEvents();
}

ShMem::~ShMem() {
    if (created_) {
        ReleaseNames();
    } else {
        // Events this object made for a channel that never came to be are not left behind.
        RemoveUnusedNames(false);
    }
    Unmap();
    CloseEvents();
}

bool ShMem::OpenEvents() {
    if (!nameValid_) {
        return Fail("invalid channel name '" + name_ + "'");
    }
    startEvent_ = OpenPrivateEvent(StartEventName(name_));
    doneEvent_ = startEvent_ != nullptr ? OpenPrivateEvent(DoneEventName(name_)) : nullptr;
    if (!HasEvents()) {
        CloseEvents();
        return false;
    }
    return true;
}

void ShMem::CloseEvents() {
    if (startEvent_ != nullptr) {
        sem_close(startEvent_);
        startEvent_ = nullptr;
    }
    if (doneEvent_ != nullptr) {
        sem_close(doneEvent_);
        doneEvent_ = nullptr;
    }
}

void ShMem::DrainEvents() {
    while (sem_trywait(startEvent_) == 0) {
    }
    while (sem_trywait(doneEvent_) == 0) {
    }
}

void ShMem::RemoveNames() {
    shm_unlink(MappingName(name_).c_str());
    sem_unlink(StartEventName(name_).c_str());
    sem_unlink(DoneEventName(name_).c_str());
}

// Names outlive the processes that use them. They are removed only when no server can be using
// them: after the server answered ENCODE_QUIT, or while holding its single-instance lock. A live
// but stuck server keeps them, and the next Create reuses them.
void ShMem::ReleaseNames() {
    {
        InstanceLock lock(name_);
        // Names next to another user's lock are not ours to judge.
        if (quitAnswered_) {
            lock.AcquireWithin(kEndingServerWaitMs);
            RemoveNames();
        } else if (lock.TryAcquire() == InstanceLock::State::Acquired) {
            RemoveNames();
        }
    }
    created_ = false;
    exportLock_.reset();
}

void ShMem::RemoveUnusedNames(bool holdingServerLock) {
    if (!nameValid_) {
        return;
    }
    InstanceLock exportLock(name_, InstanceLock::kExportSuffix);
    if (exportLock.TryAcquire() != InstanceLock::State::Acquired) {
        return;
    }
    InstanceLock serverLock(name_);
    if (holdingServerLock || serverLock.TryAcquire() == InstanceLock::State::Acquired) {
        RemoveNames();
    }
}

bool ShMem::MapView(int fd, size_t size) {
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    close(fd);
    if (view == MAP_FAILED) {
        return Fail("cannot map " + MappingName(name_) + ": " + std::strerror(error));
    }
    record_ = static_cast<EncodeRequest*>(view);
    dataArea_ = static_cast<uint8_t*>(view) + ENCODE_REQUEST_SIZE;
    mappedSize_ = size;
    return true;
}

void ShMem::Unmap() {
    if (record_ != nullptr) {
        munmap(record_, mappedSize_);
    }
    record_ = nullptr;
    dataArea_ = nullptr;
    mappedSize_ = 0;
}

bool ShMem::Open() {
    if (record_ != nullptr) {
        return true;
    }
    if (!nameValid_) {
        return Fail("invalid channel name '" + name_ + "'");
    }
    const std::string mapping = MappingName(name_);
    const int fd = shm_open(mapping.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        return Fail("cannot open " + mapping + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !ownedPrivately(status)) {
        close(fd);
        return Fail(ownershipProblem("mapping " + mapping, status));
    }
    if (static_cast<uint64_t>(status.st_size) < ENCODE_MAPPING_SIZE) {
        close(fd);
        return Fail("mapping " + mapping + " holds only " + std::to_string(status.st_size) +
                    " bytes");
    }
    return MapView(fd, ENCODE_MAPPING_SIZE);
}

bool ShMem::WaitForStart(const StillThere& client) {
    if (startEvent_ == nullptr) {
        return Fail("no start event");
    }
    if (!client) {
        while (sem_wait(startEvent_) != 0) {
            if (errno != EINTR) {
                return Fail(std::string("cannot wait for a start: ") + std::strerror(errno));
            }
        }
        return true;
    }
    for (;;) {
        if (!client()) {
            return Fail("the client has ended");
        }
        if (waitEventUntil(startEvent_, deadlineAfter(kWatchSliceMs))) {
            return true;
        }
        if (errno != ETIMEDOUT) {
            return Fail(std::string("cannot wait for a start: ") + std::strerror(errno));
        }
    }
}

bool ShMem::SignalDone() {
    if (doneEvent_ == nullptr) {
        return false;
    }
    if (record_ != nullptr) {
        storeSerial(record_, offsetof(EncodeRequest, answerSerial), record_->requestSerial);
    }
    return postEvent(doneEvent_);
}

bool ShMem::Create(uint64_t size) {
    if (!HasEvents()) {
        return Fail("the channel has no events");
    }
    if (size < ENCODE_REQUEST_SIZE || size > SIZE_MAX) {
        return Fail("a mapping of " + std::to_string(size) + " bytes cannot hold the channel");
    }
    // A second Create replaces the earlier view instead of leaking it.
    Unmap();
    created_ = false;
    if (exportLock_ == nullptr) {
        auto lock = std::make_unique<InstanceLock>(name_, InstanceLock::kExportSuffix);
        const InstanceLock::State state = lock->TryAcquire();
        if (state == InstanceLock::State::HeldElsewhere) {
            return Fail("the encoder channel is in use by another export");
        }
        if (state != InstanceLock::State::Acquired) {
            return Fail(lock->Reason());
        }
        exportLock_ = std::move(lock);
    }
    if (!CreateLocked(size)) {
        exportLock_.reset();
        return false;
    }
    created_ = true;
    requestBegun_ = false;
    awaitingAnswer_ = false;
    outOfStep_ = false;
    quitAnswered_ = false;
    // Serials go on from those in a reused mapping, so an answer left in it never matches.
    serial_ = loadSerial(record_, offsetof(EncodeRequest, requestSerial));
    return true;
}

// Under the export's lock: no other client uses the names, so a server holding them has lost
// its export and would answer for a dead one.
bool ShMem::CreateLocked(uint64_t size) {
    InstanceLock lock(name_);
    InstanceLock::State state = lock.TryAcquire();
    if (state == InstanceLock::State::HeldElsewhere) {
        state = lock.AcquireWithin(kEndedExportServerWaitMs);
    }
    if (state == InstanceLock::State::Foreign) {
        return Fail(lock.Reason());
    }
    if (state == InstanceLock::State::HeldElsewhere) {
        return Fail("an encoder process whose export has ended still holds the channel");
    }
    // Without a usable lock file nothing is known of a server: the names are reused as they are.
    const bool fresh = state == InstanceLock::State::Acquired;
    // What a failed Create made goes again.
    const auto discard = [&] {
        if (fresh) {
            RemoveNames();
        }
        return false;
    };
    const auto refuse = [&](const std::string& reason) {
        Fail(reason);
        return discard();
    };
    if (fresh) {
        CloseEvents();
        RemoveNames();
        if (!OpenEvents()) {
            return discard();
        }
    }
    DrainEvents();
    const std::string mapping = MappingName(name_);
    const int fd = shm_open(mapping.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return refuse("cannot create " + mapping + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !ownedPrivately(status)) {
        close(fd);
        return refuse(ownershipProblem("mapping " + mapping, status));
    }
    if (static_cast<uint64_t>(status.st_size) < size &&
        ftruncate(fd, static_cast<off_t>(size)) != 0) {
        const int error = errno;
        close(fd);
        return refuse("cannot size " + mapping + ": " + std::strerror(error));
    }
    return MapView(fd, static_cast<size_t>(size)) || discard();
}

bool ShMem::Lock() {
    return lockPool_.Lock();
}

bool ShMem::Unlock() {
    return lockPool_.Unlock();
}

bool ShMem::BeginRequest(int32_t command) {
    if (record_ == nullptr) {
        return Fail("the channel is not mapped");
    }
    if (awaitingAnswer_) {
        return Fail("a request is still waiting for its answer");
    }
    if (outOfStep_ && !Resynchronise()) {
        return Fail("the server has not answered a request that timed out");
    }
    record_->command = command;
    record_->status = ENCODE_STATUS_OK;
    record_->errorText[0] = '\0';
    if (command == ENCODE_OPEN_TRACK) {
        record_->openTrack.trackId = 0;
    }
    pendingCommand_ = command;
    requestBegun_ = true;
    return true;
}

bool ShMem::SignalStart() {
    if (record_ == nullptr || startEvent_ == nullptr || !requestBegun_) {
        return Fail("no request begun");
    }
    requestBegun_ = false;
    serial_ = serial_ + 1 != 0 ? serial_ + 1 : 1;
    storeSerial(record_, offsetof(EncodeRequest, requestSerial), serial_);
    if (!postEvent(startEvent_)) {
        return Fail(std::string("cannot signal the start: ") + std::strerror(errno));
    }
    awaitingAnswer_ = true;
    return true;
}

bool ShMem::WaitForDone(uint32_t milliseconds, const StillThere& server) {
    if (doneEvent_ == nullptr || !awaitingAnswer_) {
        return Fail("no request is waiting for an answer");
    }
    const auto answered = [&] {
        if (loadSerial(record_, offsetof(EncodeRequest, answerSerial)) != serial_) {
            // A done without this request's serial comes from a server that could not map the
            // channel and so never saw the request: it is no answer.
            return false;
        }
        awaitingAnswer_ = false;
        quitAnswered_ = pendingCommand_ == ENCODE_QUIT;
        return true;
    };
    const timespec deadline = deadlineAfter(milliseconds);
    std::string reason = "no answer within " + std::to_string(milliseconds) + " ms";
    for (;;) {
        timespec until = deadline;
        if (server) {
            const timespec slice = deadlineAfter(kWatchSliceMs);
            until = before(slice, deadline) ? slice : deadline;
        }
        if (waitEventUntil(doneEvent_, until)) {
            if (answered()) {
                return true;
            }
            continue;
        }
        if (errno != ETIMEDOUT || passed(deadline)) {
            break;
        }
        if (!server()) {
            // An answer given just before the server ended still counts.
            if (sem_trywait(doneEvent_) == 0 && answered()) {
                return true;
            }
            reason = "the server has ended";
            break;
        }
    }
    awaitingAnswer_ = false;
    outOfStep_ = true;
    resynchroniseWaitMs_ = milliseconds;
    return Fail(reason);
}

// After a time-out the server may still be working on the abandoned request. Once it has stamped
// its answer, its done event is set or about to be; taking it brings the channel back into step.
bool ShMem::Resynchronise() {
    if (loadSerial(record_, offsetof(EncodeRequest, answerSerial)) != serial_) {
        return false;
    }
    if (!waitEventUntil(doneEvent_, deadlineAfter(resynchroniseWaitMs_))) {
        return false;
    }
    outOfStep_ = false;
    return true;
}
