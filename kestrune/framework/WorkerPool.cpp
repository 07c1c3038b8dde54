#include "framework/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "core/BasicLoggerInternal.h"
#include "core/ErrorValue.h"

namespace {

// How long an idle worker, and a caller in wait, keep looking before they
// sleep. Runs of one frame follow each other closely, so most hand-overs then
// need no wake-up at all.
constexpr std::chrono::microseconds kSpinTime(50);

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until the condition holds or the deadline passes; true when it holds.
template <typename Condition>
bool spinUntil(std::chrono::steady_clock::time_point deadline, Condition condition) {
    for (unsigned i = 1;; ++i) {
        if (condition()) {
            return true;
        }
        cpuRelax();
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
    }
}

// A queued task and the latch it counts down, if any.
struct QueuedTask {
    WorkerPool::Task task;
    WorkerPool::Latch* done = nullptr;
};

// The pool's queue: new tasks at the back, workers take from the front. A ring
// that doubles when full and never shrinks, so a warm pool queues without
// allocating.
class fifo_scheduler {
public:
    // Changed under the pool's monitor; `queued` may be read without it.
    template <typename AnyTask>
    void push(AnyTask&& task, WorkerPool::Latch* done) {
        if (count_ == ring_.size()) {
            grow();
        }
        QueuedTask& slot = ring_[(head_ + count_) & (ring_.size() - 1)];
        slot.task = std::forward<AnyTask>(task);
        slot.done = done;
        ++count_;
        queued_.store(count_, std::memory_order_release);
    }
    QueuedTask pop() {
        QueuedTask& slot = ring_[head_];
        QueuedTask front{std::move(slot.task), slot.done};
        slot.task = nullptr;
        slot.done = nullptr;
        head_ = (head_ + 1) & (ring_.size() - 1);
        --count_;
        queued_.store(count_, std::memory_order_release);
        return front;
    }
    bool empty() const { return count_ == 0; }
    size_t queued() const { return queued_.load(std::memory_order_acquire); }
    std::vector<QueuedTask> takeAll() {
        std::vector<QueuedTask> all;
        all.reserve(count_);
        while (count_ != 0) {
            all.push_back(pop());
        }
        return all;
    }

private:
    void grow() {
        std::vector<QueuedTask> larger(std::max<size_t>(16, ring_.size() * 2));
        for (size_t i = 0; i < count_; ++i) {
            QueuedTask& slot = ring_[(head_ + i) & (ring_.size() - 1)];
            larger[i].task = std::move(slot.task);
            larger[i].done = slot.done;
        }
        ring_.swap(larger);
        head_ = 0;
    }

    std::vector<QueuedTask> ring_;  // the capacity is a power of two
    size_t head_ = 0;
    size_t count_ = 0;
    std::atomic<size_t> queued_{0};
};

// The latch's top bit: its waiter sleeps on the pool's run-done event.
constexpr uint32_t kWaiterSleeps = 1u << 31;

thread_local bool runningAsPoolWorker = false;

std::string exceptionText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ErrorValue& error) {
        return error.getMsg();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

// One worker: its thread runs the worker loop with a shared reference to this
// object, so the worker and its core stay alive while the thread runs.
class worker_thread {
public:
    explicit worker_thread(std::shared_ptr<pool_core> core) : core_(std::move(core)) {}
    static void run(std::shared_ptr<worker_thread> self);
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::shared_ptr<pool_core> core_;
    std::thread thread_;
};

class pool_core : public std::enable_shared_from_this<pool_core> {
public:
    bool schedule(WorkerPool::Task task, WorkerPool::Latch* done) {
        bool wake = false;
        try {
            std::unique_lock<std::mutex> lock = lockMonitor();
            tasks_.push(std::move(task), done);
            wake = sleepingWorkers_ != 0;
        } catch (const std::bad_alloc&) {
            if (done != nullptr) {
                countDown(*done);
            }
            return false;
        }
        if (wake) {
            taskOrTerminate_.notify_one();
        }
        return true;
    }

    size_t schedule(const WorkerPool::Task* tasks, size_t count, WorkerPool::Latch& done) {
        size_t queued = 0;
        size_t sleeping = 0;
        {
            std::unique_lock<std::mutex> lock = lockMonitor();
            try {
                for (; queued < count; ++queued) {
                    tasks_.push(tasks[queued], &done);
                }
            } catch (const std::bad_alloc&) {
            }
            sleeping = sleepingWorkers_;
        }
        // Spinning workers find the tasks by themselves.
        for (size_t i = 0; i < std::min(queued, sleeping); ++i) {
            taskOrTerminate_.notify_one();
        }
        for (size_t i = queued; i < count; ++i) {
            countDown(done);
        }
        return queued;
    }

    void wait(WorkerPool::Latch& done) {
        std::atomic<uint32_t>& state = done.state_;
        const bool finished = spinUntil(std::chrono::steady_clock::now() + kSpinTime, [&state] {
            return (state.load(std::memory_order_acquire) & ~kWaiterSleeps) == 0;
        });
        if (finished) {
            return;
        }
        // The flag is set under the monitor, and the last task takes the
        // monitor before it signals, so the signal cannot come too early.
        std::unique_lock<std::mutex> lock = lockMonitor();
        for (;;) {
            uint32_t current = state.load(std::memory_order_acquire);
            if ((current & ~kWaiterSleeps) == 0) {
                return;
            }
            if ((current & kWaiterSleeps) == 0 &&
                !state.compare_exchange_weak(current, current | kWaiterSleeps,
                                             std::memory_order_acq_rel)) {
                continue;
            }
            runDone_.wait(lock);
        }
    }

    // The last count-down wakes a sleeping waiter. Only the returned old value
    // is looked at afterwards, since the waiter may free the latch at once.
    void countDown(WorkerPool::Latch& done) {
        const uint32_t before = done.state_.fetch_sub(1, std::memory_order_acq_rel);
        if (before == (kWaiterSleeps | 1)) {
            std::unique_lock<std::mutex> lock = lockMonitor();
            runDone_.notify_all();
        }
    }

    void wait() {
        spinUntil(std::chrono::steady_clock::now() + kSpinTime, [this] {
            return activeWorkerCount_.load(std::memory_order_acquire) == 0 && tasks_.queued() == 0;
        });
        // The monitor also orders the tasks' writes before the caller's reads.
        std::unique_lock<std::mutex> lock = lockMonitor();
        idleOrTerminated_.wait(lock, [this] { return idleLocked(); });
    }

    size_t size() {
        std::unique_lock<std::mutex> lock = lockMonitor();
        return workerCount_;
    }

    bool resize(size_t workers) {
        std::vector<std::shared_ptr<worker_thread>> ended;
        bool started = true;
        {
            std::unique_lock<std::mutex> lock = lockMonitor();
            if (terminateAll_) {
                return false;
            }
            targetWorkerCount_ = workers;
            ended.swap(terminatedWorkers_);
            if (workerCount_ > targetWorkerCount_) {
                taskOrTerminate_.notify_all();
            } else {
                started = startWorkersLocked();
            }
        }
        joinAll(ended);
        return started;
    }

    // Lets every queued task run, then ends and joins every worker. Tasks that
    // no worker can take any more (none left, or queued after the wait) run in
    // the calling thread, so nothing queued is lost.
    void shutdown() {
        std::vector<std::shared_ptr<worker_thread>> ended;
        std::vector<QueuedTask> leftover;
        {
            std::unique_lock<std::mutex> lock = lockMonitor();
            idleOrTerminated_.wait(lock, [this] { return idleLocked() || workerCount_ == 0; });
            terminateAll_ = true;
            targetWorkerCount_ = 0;
            taskOrTerminate_.notify_all();
            idleOrTerminated_.wait(lock, [this] { return workerCount_ == 0; });
            ended.swap(terminatedWorkers_);
            leftover = tasks_.takeAll();
        }
        joinAll(ended);
        for (QueuedTask& queued : leftover) {
            try {
                run(queued);
            } catch (...) {
                logError("WorkerPool: a task run at the pool's deletion failed (%s).",
                         exceptionText(std::current_exception()).c_str());
            }
        }
    }

    // Run-the-next-task: false when this worker is surplus. The decision and
    // the worker's end happen under one lock, so a shrink ends exactly the
    // surplus workers and no more.
    bool executeTask(const std::shared_ptr<worker_thread>& self) {
        QueuedTask task;
        {
            std::unique_lock<std::mutex> lock = lockMonitor();
            for (;;) {
                if (workerCount_ > targetWorkerCount_) {
                    endWorkerLocked(self);
                    return false;
                }
                if (!tasks_.empty()) {
                    break;
                }
                if (--activeWorkerCount_ == 0) {
                    idleOrTerminated_.notify_all();
                }
                waitForTask(lock);
                ++activeWorkerCount_;
            }
            task = tasks_.pop();
        }
        run(task);
        return true;
    }

    // A task's exception ended the worker: it is reported and, unless the pool
    // is shutting down, replaced so that the pool keeps its size.
    void workerFailed(const std::shared_ptr<worker_thread>& self, const std::string& reason) {
        logError(
            "WorkerPool: a task ended its worker with an exception (%s); the worker is "
            "replaced.",
            reason.c_str());
        std::unique_lock<std::mutex> lock = lockMonitor();
        endWorkerLocked(self);
        if (!terminateAll_ && !startWorkersLocked()) {
            logError("WorkerPool: the replacement worker could not be started.");
        }
    }

private:
    // Runs the task, then destroys it and counts its latch down, also when the
    // task throws: what the task holds goes before its caller may go on.
    void run(QueuedTask& queued) {
        struct CountDownAtEnd {
            pool_core& core;
            QueuedTask& queued;
            ~CountDownAtEnd() {
                queued.task = nullptr;
                if (queued.done != nullptr) {
                    core.countDown(*queued.done);
                }
            }
        } countDown{*this, queued};
        if (queued.task) {
            queued.task();
        }
    }

    // Every hold of the monitor is a few instructions long, so a short spin
    // gets it far sooner than sleeping in the kernel would.
    std::unique_lock<std::mutex> lockMonitor() {
        std::unique_lock<std::mutex> lock(monitor_, std::try_to_lock);
        bool locked = lock.owns_lock();
        for (int i = 0; !locked && i < 256; ++i) {
            cpuRelax();
            locked = lock.try_lock();
        }
        if (!locked) {
            lock.lock();
        }
        return lock;
    }

    // Idle while it looks, so a caller's wait is not held up by it. The lock is
    // held on entry and on return. While looking, a worker only tries the lock
    // once per look, so the crowd does not keep the scheduling caller out; a
    // task that another worker took first sends it back to looking, and only
    // when the spin time is over does it sleep.
    void waitForTask(std::unique_lock<std::mutex>& lock) {
        const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
        lock.unlock();
        for (;;) {
            if (!spinUntil(deadline, [this] { return tasks_.queued() != 0; })) {
                lock = lockMonitor();
                if (tasks_.empty() && workerCount_ <= targetWorkerCount_) {
                    ++sleepingWorkers_;
                    taskOrTerminate_.wait(lock);
                    --sleepingWorkers_;
                }
                return;
            }
            if (lock.try_lock()) {
                if (!tasks_.empty() || workerCount_ > targetWorkerCount_) {
                    return;
                }
                lock.unlock();
            }
            cpuRelax();
        }
    }

    bool idleLocked() const { return activeWorkerCount_ == 0 && tasks_.empty(); }

    // Ended workers are joined by the next resize or by shutdown, never by
    // their own thread.
    void endWorkerLocked(const std::shared_ptr<worker_thread>& self) {
        --workerCount_;
        --activeWorkerCount_;
        terminatedWorkers_.push_back(self);
        idleOrTerminated_.notify_all();
        if (!tasks_.empty()) {
            // The wake-up this worker took is handed on.
            taskOrTerminate_.notify_one();
        }
    }

    bool startWorkersLocked() {
        while (workerCount_ < targetWorkerCount_) {
            try {
                auto worker = std::make_shared<worker_thread>(shared_from_this());
                worker->thread_ = std::thread(&worker_thread::run, worker);
            } catch (const std::exception&) {
                return false;
            }
            // A new worker counts as active until it first waits.
            ++workerCount_;
            ++activeWorkerCount_;
        }
        return true;
    }

    static void joinAll(std::vector<std::shared_ptr<worker_thread>>& workers) {
        for (const std::shared_ptr<worker_thread>& worker : workers) {
            worker->join();
        }
        workers.clear();
    }

    size_t workerCount_ = 0;
    size_t targetWorkerCount_ = 0;
    // Changed under the monitor; read without it only while spinning.
    std::atomic<size_t> activeWorkerCount_{0};
    fifo_scheduler tasks_;
    // Workers asleep on taskOrTerminate_, so that schedulers skip the wake-up
    // call while every worker is still looking.
    size_t sleepingWorkers_ = 0;
    bool terminateAll_ = false;
    std::vector<std::shared_ptr<worker_thread>> terminatedWorkers_;
    std::mutex monitor_;
    std::condition_variable idleOrTerminated_;
    std::condition_variable taskOrTerminate_;
    std::condition_variable runDone_;
};

void worker_thread::run(std::shared_ptr<worker_thread> self) {
    runningAsPoolWorker = true;
    pool_core& core = *self->core_;
    try {
        while (core.executeTask(self)) {
        }
    } catch (...) {
        core.workerFailed(self, exceptionText(std::current_exception()));
    }
}

WorkerPool::WorkerPool(size_t workers) : core_(std::make_shared<pool_core>()) {
    core_->resize(workers);
}

WorkerPool::~WorkerPool() {
    core_->shutdown();
}

bool WorkerPool::schedule(Task task) {
    return core_->schedule(std::move(task), nullptr);
}

bool WorkerPool::schedule(Task task, Latch& done) {
    return core_->schedule(std::move(task), &done);
}

size_t WorkerPool::schedule(const Task* tasks, size_t count, Latch& done) {
    return core_->schedule(tasks, count, done);
}

void WorkerPool::wait() {
    core_->wait();
}

void WorkerPool::wait(Latch& done) {
    core_->wait(done);
}

bool WorkerPool::isWorkerThread() {
    return runningAsPoolWorker;
}

size_t WorkerPool::size() const {
    return core_->size();
}

bool WorkerPool::resize(size_t workers) {
    return core_->resize(workers);
}
