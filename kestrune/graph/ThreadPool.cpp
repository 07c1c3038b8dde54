/*
 * Runs frame jobs on ACE worker threads, one bound to each processor given to start. start
 * activates the threads, maps each thread id to its processor, and holds startLock_ until every
 * worker has entered svc. Workers then take turns at the queue: startLock_ and the
 * dequeuingThread_ slot let only one worker at a time claim the queue and call getq. A frame job
 * runs on the processor bound to the calling thread, and a failure becomes the run state's first
 * error. shutDown marks the pool stopped, flushes the queue, wakes each worker with a hang-up,
 * joins them and resets the counters and bindings.
 */
#include "graph/ThreadPool.h"

#include <ace/Thread.h>
#include <ace/Thread_Manager.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

#include "graph/MeState.h"
#include "graph/Processor.h"

ThreadPool::ThreadPool(MeState* meState)
    : ErrorObject(PLAIN, "ThreadPool"),
      ACE_Task<ACE_MT_SYNCH>(ACE_Thread_Manager::instance()),
      meState_(meState) {}

ThreadPool::~ThreadPool() = default;

ACE_Message_Block* ThreadPool::makeFrameJob(const ImageDefinition& def) {
    // The block is sized to one ImageDefinition and typed kFrameJob, which is how svc tells jobs
    // from hang-ups.
    auto* block = new ACE_Message_Block(sizeof(ImageDefinition), kFrameJob);
    // ImageDefinition holds plain fields only, so a released block needs no
    // destructor call.
    new (block->wr_ptr()) ImageDefinition(def);
    // Moving the write pointer makes length() equal sizeof(ImageDefinition); runFrameJob refuses
    // any block shorter than that.
    block->wr_ptr(sizeof(ImageDefinition));
    return block;
}

void ThreadPool::start(std::vector<Processor*> processors) {
    // Bound workers mean a running pool, whose old threads and bindings must go before new thread
    // ids are mapped.
    if (!workerProcessors_.empty()) {
        shutDown();
    }
    std::lock_guard<std::mutex> hold(startLock_);
    stopped_ = false;
    const size_t n = processors.size();
    // The byte limit is n times one frame job's size, so putq starts to block once about n frame
    // jobs wait, e.g. 4 processors allow about 4.
    msg_queue()->high_water_mark(n * sizeof(ImageDefinition));
    // With no processors the pool is marked running but has no worker, and nothing ever takes a
    // queued job.
    if (n == 0) {
        return;
    }
    {
        // Reset before activation, so the wait below counts only the workers of this start.
        std::lock_guard<std::mutex> reset(enteredMutex_);
        workersEntered_ = 0;
    }
    if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, static_cast<int>(n)) != 0) {
        return;
    }
    std::vector<ACE_thread_t> ids(n);
    // thread_list may find fewer threads than asked for, or return -1; only the threads found are
    // bound, in list order, to the first processors.
    const ssize_t found = thr_mgr()->thread_list(this, ids.data(), n);
    for (ssize_t i = 0; i < found; ++i) {
        workerProcessors_[ids[static_cast<size_t>(i)]] = processors[static_cast<size_t>(i)];
    }
    std::unique_lock<std::mutex> entered(enteredMutex_);
    // startLock_ is still held here, so workers that entered svc block on it until the map above
    // is complete and start has returned.
    enteredCondition_.wait(entered, [&] {
        return workersEntered_ >= static_cast<size_t>(std::max<ssize_t>(found, 0));
    });
}

void ThreadPool::shutDown() {
    // stopped_ is set first, so that each woken worker returns at its next check instead of taking
    // another job.
    stopped_ = true;
    msg_queue()->flush();
    const int32_t workers = threadCount();
    // One hang-up per worker wakes each worker blocked in getq; svc releases the hang-up and then
    // sees stopped_. A hang-up the queue refuses is released here.
    for (int32_t i = 0; i < workers; ++i) {
        auto* hangUp = new ACE_Message_Block(0, kHangUp);
        if (putq(hangUp) < 0) {
            hangUp->release();
        }
    }
    const int32_t count = threadCount();
    if (count != 0) {
        message("shutDown: Waiting for %d thread(s) to shutdown.", count);
    }
    // Blocks until every worker has left svc (each ends its job first) and
    // joins them: no polling delay on the way out.
    wait();
    {
        // The counters and the thread slot are cleared only after the join, so no worker can
        // change them again before the next start.
        std::lock_guard<std::mutex> hold(framesDoneMutex_);
        framesDone_ = 0;
    }
    {
        std::lock_guard<std::mutex> hold(framesInProgressMutex_);
        framesInProgress_ = 0;
    }
    {
        std::lock_guard<std::mutex> hold(dequeueMutex_);
        dequeuingThread_ = 0;
    }
    workerProcessors_.clear();
}

int32_t ThreadPool::framesDone() const {
    std::lock_guard<std::mutex> hold(framesDoneMutex_);
    return framesDone_;
}

int32_t ThreadPool::framesInProgress() const {
    std::lock_guard<std::mutex> hold(framesInProgressMutex_);
    return framesInProgress_;
}

// Frees the queue slot and wakes one worker waiting to claim it.
void ThreadPool::leaveQueue() {
    {
        std::lock_guard<std::mutex> hold(dequeueMutex_);
        dequeuingThread_ = 0;
    }
    dequeueCondition_.notify_one();
}

// Without stopOnError a failure is only recorded and the pool keeps taking jobs. The pulse wakes a
// worker blocked in getq so that it sees stopped_.
void ThreadPool::stopAfterFailure() {
    if (stopOnError) {
        stopped_ = true;
        msg_queue()->pulse();
    }
}

// Only the first failure is kept as the run state's error.
void ThreadPool::recordFailure(const ErrorValue& failure) {
    if (!meState_->hasError()) {
        meState_->setError(failure);
    }
    stopAfterFailure();
}

void ThreadPool::runFrameJob(ACE_Message_Block* block, long self) {
    debug("svc: (%ld) Starting work.", self);
    {
        std::lock_guard<std::mutex> hold(framesInProgressMutex_);
        ++framesInProgress_;
    }
    // A missing binding or a block that is too short becomes an error value instead of an
    // exception, so it goes through the same failure path as a failed process call.
    const auto bound = workerProcessors_.find(ACE_Thread::self());
    ErrorValue result;
    if (bound == workerProcessors_.end() || bound->second == nullptr) {
        result = ErrorValue("internal error: no processor is bound to thread %ld", self);
    } else if (block->length() < sizeof(ImageDefinition)) {
        result = ErrorValue("internal error: frame job without a frame request");
    } else {
        result = bound->second->process(*reinterpret_cast<ImageDefinition*>(block->rd_ptr()));
    }
    // A failure seen elsewhere also stops the pool here, but it never replaces the first recorded
    // error.
    if (result.isError() || meState_->hasError()) {
        if (!meState_->hasError() && result.isError()) {
            meState_->setError(result);
        }
        stopAfterFailure();
    }
    {
        // In-progress goes down before done goes up, so for a moment the job is in neither count.
        std::lock_guard<std::mutex> hold(framesInProgressMutex_);
        --framesInProgress_;
    }
    {
        std::lock_guard<std::mutex> hold(framesDoneMutex_);
        ++framesDone_;
    }
}

int ThreadPool::svc() {
    const long self = static_cast<long>(ACE_Thread::self());
    ACE_Message_Block* block = nullptr;
    {
        std::lock_guard<std::mutex> hold(enteredMutex_);
        ++workersEntered_;
    }
    enteredCondition_.notify_all();
    try {
        // The worker blocks here until start returns, so it never looks up an unbound thread.
        std::unique_lock<std::mutex> startHold(startLock_);
        for (;;) {
            if (stopped_) {
                return 0;
            }
            {
                // Only the thread stored in dequeuingThread_ may call getq; the others wait until
                // leaveQueue clears the slot.
                std::unique_lock<std::mutex> hold(dequeueMutex_);
                dequeueCondition_.wait(hold, [this] { return dequeuingThread_ == 0; });
                dequeuingThread_ = ACE_Thread::self();
            }
            // startLock_ is released before the possibly long getq, so the next worker can go on
            // to wait for the slot.
            startHold.unlock();
            block = nullptr;
            const int taken = getq(block);
            // errno is saved at once, because the checks and logging below may change it.
            const int reason = errno;
            // Once any error is set, a block that was just taken is dropped without being run.
            if (meState_->hasError()) {
                error("svc: (%ld) Global error detected (%s).", self,
                      meState_->getError().getMsg().c_str());
                stopAfterFailure();
                leaveQueue();
                if (taken >= 0 && block != nullptr) {
                    block->release();
                }
            } else if (taken < 0) {
                char text[256] = {};
                // strerror_r is used in the form that returns the message pointer, which need not
                // point into text.
                const char* described = strerror_r(reason, text, sizeof(text));
                debug("svc: (%ld) Could not get a message from the queue (%d: %s).", self, reason,
                      described);
                leaveQueue();
            } else {
                leaveQueue();
                // Blocks that are not frame jobs, such as hang-ups, are only released, and the
                // loop then rechecks stopped_.
                if (block->msg_type() == kFrameJob) {
                    ACE_Message_Block* job = block;
                    block = nullptr;
                    // The job is released on both paths. An exception is thrown again to the
                    // handlers below, which end this worker.
                    try {
                        runFrameJob(job, self);
                    } catch (...) {
                        job->release();
                        throw;
                    }
                    job->release();
                } else {
                    block->release();
                }
            }
            block = nullptr;
            startHold.lock();
        }
    } catch (const ErrorValue& failure) {
        // Every exception that escapes ends only this worker. recordFailure keeps the first error
        // and, with stopOnError, stops the rest of the pool.
        recordFailure(failure);
        error("svc: Error '%s' in thread %ld.", failure.getMsg().c_str(), self);
    } catch (const std::exception& failure) {
        const ErrorValue text("std::exception in thread %ld: %s (%s).", self, failure.what(),
                              typeid(failure).name());
        recordFailure(text);
        error("svc: %s. (%s)", text.getMsg().c_str(), typeid(failure).name());
    } catch (...) {
        const ErrorValue text("UNKNOWN ERROR occured in thread %ld", self);
        recordFailure(text);
        error("svc: %s", text.getMsg().c_str());
    }
    return 0;
}
