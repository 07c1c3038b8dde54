#pragma once

#include <ace/Message_Block.h>
#include <ace/Task.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "graph/ImageDefinition.h"

class MeState;
class Processor;

// Frame jobs on worker threads, one worker bound to each graph processor. A
// job is a message of type kFrameJob holding one ImageDefinition; a hang-up
// message wakes a worker so that it sees the pool stopped. The first failure
// becomes the run state's error; with stopOnError the pool then stops by
// itself and drops every later job.
class ThreadPool : public ErrorObject, public ACE_Task<ACE_MT_SYNCH> {
public:
    static constexpr ACE_Message_Block::ACE_Message_Type kFrameJob = ACE_Message_Block::MB_USER + 1;
    static constexpr ACE_Message_Block::ACE_Message_Type kHangUp = ACE_Message_Block::MB_HANGUP;

    explicit ThreadPool(MeState* meState);
    // Does not stop running workers: the owner calls shutDown first.
    ~ThreadPool() override;

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // One worker per processor; a running pool is shut down first. Returns
    // once every worker has entered svc, past the thread library's start-up
    // (which reads the environment), so that the caller may change the
    // environment afterwards.
    void start(std::vector<Processor*> processors);
    // Stops every worker and returns once no worker thread is left.
    void shutDown();
    int svc() override;

    // A frame job message carrying a copy of def; the caller queues it (putq).
    static ACE_Message_Block* makeFrameJob(const ImageDefinition& def);

    // Under the task's lock.
    int32_t threadCount() const { return static_cast<int32_t>(thr_count()); }
    bool isStopped() const { return stopped_; }
    int32_t framesDone() const;
    int32_t framesInProgress() const;

    std::atomic<bool> stopOnError{false};

private:
    void leaveQueue();
    void stopAfterFailure();
    void recordFailure(const ErrorValue& failure);
    void runFrameJob(ACE_Message_Block* block, long self);

    MeState* meState_;
    std::atomic<bool> stopped_{true};
    std::map<ACE_thread_t, Processor*> workerProcessors_;
    std::mutex dequeueMutex_;
    std::condition_variable dequeueCondition_;
    ACE_thread_t dequeuingThread_ = 0;
    std::mutex startLock_;
    std::mutex enteredMutex_;
    std::condition_variable enteredCondition_;
    size_t workersEntered_ = 0;
    mutable std::mutex framesDoneMutex_;
    int32_t framesDone_ = 0;
    mutable std::mutex framesInProgressMutex_;
    int32_t framesInProgress_ = 0;
};
