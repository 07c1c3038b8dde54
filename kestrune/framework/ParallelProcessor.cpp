/*
 * Runs one job split into thread indices 0 to n-1 under a chosen threading mode: fresh std or
 * boost threads, a private worker pool, a pool shared by group name through a registry, or a plain
 * loop. Each index writes its result into its own record, and the errors of all indices are merged
 * into one ErrorValue. In shared mode the processor holds a registry reference to its group's pool
 * from joinThreadGroup until leaveThreadGroup, so every change of mode or group pairs a join with
 * a leave.
 */
#include "framework/ParallelProcessor.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <boost/thread/thread.hpp>

#include "framework/SharedThreadPoolRegistry.h"
#include "framework/WorkerPool.h"

GenericParallelProcessor::~GenericParallelProcessor() {
    // The private pool is destroyed first. In shared mode, the reference taken when joining the
    // group is then released.
    privatePool_.reset();
    if (mode_ == THREADING_SHARED_PTHREAD_POOL) {
        leaveThreadGroup();
    }
}

ErrorValue GenericParallelProcessor::setThreadingModel(const std::string& name) {
    ThreadingMode mode = THREADING_DEFAULT;
    ErrorValue parsed = parseThreadingModel(name, &mode);
    if (parsed.isError()) {
        return parsed;
    }
    return setThreadingMode(mode);
}

ErrorValue GenericParallelProcessor::setThreadingMode(int32_t mode) {
    if (mode == mode_) {
        return ErrorValue();
    }
    // The private pool is built only on first need and is kept when leaving that mode, so
    // switching back reuses it.
    if (mode == THREADING_PTHREAD_POOL && !privatePool_) {
        try {
            privatePool_ = std::make_unique<WorkerPool>(static_cast<size_t>(numThreads_));
        } catch (const std::exception&) {
            return ErrorValue("Failed to create boost thread pool");
        }
    }
    // At most one of join and leave runs here, because an unchanged mode already returned above.
    if (mode == THREADING_SHARED_PTHREAD_POOL) {
        joinThreadGroup();
    }
    if (mode_ == THREADING_SHARED_PTHREAD_POOL) {
        leaveThreadGroup();
    }
    mode_ = mode;
    return ErrorValue();
}

ErrorValue GenericParallelProcessor::setNumThreads(int32_t threads) {
    // Zero and negative counts become 1, so setNumThreads(0) stores 1. A count above kMaxThreads
    // is refused and the stored count stays unchanged.
    threads = std::max(threads, 1);
    if (threads > kMaxThreads) {
        return ErrorValue("Invalid number of threads %d (at most %d)", threads, kMaxThreads);
    }
    if (mode_ == THREADING_PTHREAD_POOL && (threads != numThreads_ || !privatePool_)) {
        // The new pool is built before the old one goes, so a failure keeps the old one.
        try {
            privatePool_ = std::make_unique<WorkerPool>(static_cast<size_t>(threads));
        } catch (const std::exception&) {
            return ErrorValue("Failed to create boost thread pool");
        }
    }
    if (mode_ == THREADING_SHARED_PTHREAD_POOL && !threadGroupId_.empty()) {
        SharedThreadPoolRegistry& registry = SharedThreadPoolRegistry::instance();
        std::shared_ptr<WorkerPool> pool = registry.acquire(threadGroupId_);
        // The shared pool only grows. A pool that is already larger, for example 8 workers for a
        // request of 4, is left as it is, and a missing pool counts as success.
        const bool grown = !pool || pool->size() >= static_cast<size_t>(threads) ||
                           pool->resize(static_cast<size_t>(threads));
        // This lookup's acquire is matched by a release, so it leaves no extra reference behind.
        registry.release(threadGroupId_);
        if (!grown) {
            return ErrorValue("Failed to resize boost thread pool to %d workers.", threads);
        }
    }
    numThreads_ = threads;
    return ErrorValue();
}

ErrorValue GenericParallelProcessor::setThreadGroupId(const std::string& group) {
    // Outside shared mode, the call returns without storing the group.
    if (mode_ != THREADING_SHARED_PTHREAD_POOL || group == threadGroupId_) {
        return ErrorValue();
    }
    // Leaving must come before the name changes, because leaveThreadGroup releases whatever group
    // threadGroupId_ names at that moment.
    leaveThreadGroup();
    threadGroupId_ = group;
    joinThreadGroup();
    return ErrorValue();
}

void GenericParallelProcessor::joinThreadGroup() {
    if (threadGroupId_.empty()) {
        return;
    }
    // This acquire is not released here. leaveThreadGroup releases it.
    std::shared_ptr<WorkerPool> pool = SharedThreadPoolRegistry::instance().acquire(threadGroupId_);
    // A processor that joins with its count already set still gets its threads;
    // a failure here shows at the next setNumThreads.
    const size_t wanted = static_cast<size_t>(std::max(numThreads_, 1));
    if (pool && pool->size() < wanted) {
        pool->resize(wanted);
    }
}

void GenericParallelProcessor::leaveThreadGroup() {
    if (!threadGroupId_.empty()) {
        SharedThreadPoolRegistry::instance().release(threadGroupId_);
    }
}

void GenericParallelProcessor::joinResult(ErrorValue& joined, const ErrorValue& part) {
    if (!part.isError()) {
        return;
    }
    // The first error is kept whole and later ones are appended as messages. For example, errors
    // from indices 1 and 3 give index 1's error with index 3's text added.
    if (!joined.isError()) {
        joined = part;
    } else {
        joined.addMessage("%s", part.getMsg().c_str());
    }
}

ErrorValue GenericParallelProcessor::run() {
    // With the shortcut on and fewer than two threads, index 0 runs in the caller in any mode, and
    // no thread or pool is used.
    if (singleThreadShortcut_ && numThreads_ < 2) {
        return runThreadGuarded(0);
    }
    switch (mode_) {
        case THREADING_DEFAULT:
        case THREADING_NATIVE:
            return runOnFreshThreads<std::thread>(numThreads_);
        case THREADING_PTHREAD_POOL:
            return runOnPrivatePool(numThreads_);
        case THREADING_SHARED_PTHREAD_POOL:
            return runOnSharedPool(numThreads_);
        case THREADING_BOOST:
            return runOnFreshThreads<boost::thread>(numThreads_);
        // OpenMP mode also runs the indices one after another in the calling thread.
        case THREADING_OPENMP:
        case THREADING_NONE:
            return runSequential(numThreads_);
        default:
            return ErrorValue("internal error: invalid threading mode %d", mode_);
    }
}

ErrorValue GenericParallelProcessor::runThreadGuarded(int32_t threadIndex) {
    try {
        return runThread(threadIndex);
    } catch (const ErrorValue& error) {
        return error;
    } catch (const std::exception& error) {
        return ErrorValue("Exception in thread %d: %s", threadIndex, error.what());
    } catch (...) {
        return ErrorValue("Unknown exception in thread %d", threadIndex);
    }
}

void GenericParallelProcessor::prepareRecords(int32_t threads) {
    // A negative count gives no records. Records are reused between runs and only reset, so the
    // record pointers held by pool tasks stay valid while the count is unchanged.
    const size_t count = static_cast<size_t>(std::max(threads, 0));
    if (records_.size() != count) {
        records_.resize(count);
    }
    for (size_t i = 0; i < count; ++i) {
        ParallelThreadRecord& record = records_[i];
        record.processor = this;
        record.threadIndex = static_cast<int32_t>(i);
        record.threadCount = threads;
        record.result = ErrorValue();
    }
}

ErrorValue GenericParallelProcessor::joinRecords() const {
    ErrorValue joined;
    for (const ParallelThreadRecord& record : records_) {
        joinResult(joined, record.result);
    }
    return joined;
}

template <typename Thread>
ErrorValue GenericParallelProcessor::runOnFreshThreads(int32_t threads) {
    prepareRecords(threads);
    std::vector<Thread> started;
    started.reserve(records_.size());
    // Each thread writes only its own record. records_ is not resized until all threads have been
    // joined, so every &record stays valid.
    for (ParallelThreadRecord& record : records_) {
        try {
            started.emplace_back(
                [this, &record] { record.result = runThreadGuarded(record.threadIndex); });
        } catch (const std::exception&) {
            // No thread to spare: this index runs in the calling thread instead.
            record.result = runThreadGuarded(record.threadIndex);
        }
    }
    // Every started thread is joined before any result is read.
    for (Thread& thread : started) {
        thread.join();
    }
    return joinRecords();
}

ErrorValue GenericParallelProcessor::runOnPool(WorkerPool& pool, int32_t threads) {
    // Inside a pool task the indices cannot wait for free workers: every worker
    // may be running such a task and waiting the same way.
    if (WorkerPool::isWorkerThread()) {
        return runSequential(threads);
    }
    if (threads < 1) {
        return ErrorValue();
    }
    prepareRecords(threads);
    // Index 0 runs in the calling thread, so a run of 4 schedules 3 tasks, for indices 1 to 3.
    const size_t tasks = records_.size() - 1;
    // Tasks are rebuilt only when the count changes or they were never filled. They hold record
    // pointers, which prepareRecords keeps valid as long as the size stays the same.
    if (poolTasks_.size() != tasks || (tasks != 0 && !poolTasks_[0])) {
        poolTasks_.resize(tasks);
        for (size_t i = 0; i < tasks; ++i) {
            // One pointer, so the task fits in the std::function's own storage.
            ParallelThreadRecord* record = &records_[i + 1];
            poolTasks_[i] = [record] {
                record->result = record->processor->runThreadGuarded(record->threadIndex);
            };
        }
    }
    WorkerPool::Latch done(static_cast<uint32_t>(tasks));
    // schedule returns how many tasks it accepted. Every index it did not accept gets an error and
    // does not run.
    for (size_t i = pool.schedule(poolTasks_.data(), tasks, done); i < tasks; ++i) {
        ParallelThreadRecord& record = records_[i + 1];
        record.result = ErrorValue("schedule failed for thread %d", record.threadIndex);
    }
    // The caller runs index 0 while the workers run the rest, then waits on the latch before
    // reading any record.
    records_[0].result = runThreadGuarded(0);
    pool.wait(done);
    return joinRecords();
}

ErrorValue GenericParallelProcessor::runOnPrivatePool(int32_t threads) {
    if (!privatePool_) {
        return ErrorValue("Error processing, private threadpool is NULL!");
    }
    return runOnPool(*privatePool_, threads);
}

ErrorValue GenericParallelProcessor::runOnSharedPool(int32_t threads) {
    SharedThreadPoolRegistry& registry = SharedThreadPoolRegistry::instance();
    // The pool is held for the whole run and released afterwards, even when the run returns an
    // error.
    std::shared_ptr<WorkerPool> pool = registry.acquire(threadGroupId_);
    if (!pool) {
        return ErrorValue("Error processing, shared threadpool for group '%s' is NULL!",
                          threadGroupId_.c_str());
    }
    ErrorValue result = runOnPool(*pool, threads);
    registry.release(threadGroupId_);
    return result;
}

ErrorValue GenericParallelProcessor::runSequential(int32_t threads) {
    ErrorValue joined;
    for (int32_t i = 0; i < threads; ++i) {
        // The indices run in order in the calling thread, and an error in one does not stop the
        // ones after it.
        joinResult(joined, runThreadGuarded(i));
    }
    return joined;
}
