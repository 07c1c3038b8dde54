#pragma once

#include <ace/Task.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SarthIP/img.h"
#include "core/ErrorObject.h"
#include "core/ErrorValue.h"
#include "core/RunningStatistics.h"
#include "graph/OutImages.h"

class ImageHandlingStatusUpdater;
class SaveJob;

// A file sequence that the images of one kind are saved into.
class ImageSequence {
public:
    virtual ~ImageSequence() = default;
    // Saves the image of job index `index` from the job's images.
    virtual ErrorValue addImage(int32_t index, const SaveJob& job) = 0;
    // The file the image of `index` went to.
    virtual std::string fileName(int32_t index) const = 0;
};

// A script run that a job waits for before the next job is saved.
class SaveScriptRun {
public:
    virtual ~SaveScriptRun() = default;
    virtual void wait() = 0;
    virtual double elapsedMilliseconds() const = 0;
    // Non-zero once the run is over and its handle may be dropped.
    virtual int32_t result() const = 0;
    virtual ErrorValue error() const = 0;
};

// One frame to save, queued under its index in the job sequence.
class SaveJob {
public:
    virtual ~SaveJob() = default;

    int32_t frameNumber = 0;
    int32_t index = 0;      // in the job sequence, from 0
    int32_t lastIndex = 0;  // of the sequence's last frame
    OutImages images;
    std::vector<std::pair<std::string, std::shared_ptr<ImageSequence>>> sequences;
    Brovik::img<unsigned int> preview;
    int32_t previewFormat = 0;
    std::string previewDescriptor;
    std::string statusText;
    int32_t statusKind = 0;  // 1: a warning
    std::shared_ptr<SaveScriptRun> scriptRun;
};

// A producer waiting until its frame has been saved.
class BlockedSaveItem {
public:
    virtual ~BlockedSaveItem() = default;
    virtual void unblock() = 0;
    virtual bool done() const = 0;
};

// One thread that saves queued jobs strictly in index order, without gaps:
// a job waits until every lower index has been saved (or the queue is
// purged). Any message but a hang-up wakes the thread.
class SaveCoordinator : public ErrorObject, public ACE_Task<ACE_MT_SYNCH> {
public:
    static constexpr int kHangUp = ACE_Message_Block::MB_HANGUP;  // 137
    static constexpr int kWakeUp = ACE_Message_Block::MB_START;   // 136

    // Where a failed save is reported as the render manager's global error.
    using GlobalErrorSink = std::function<void(const ErrorValue&)>;

    explicit SaveCoordinator(GlobalErrorSink globalError);
    ~SaveCoordinator() override;

    int svc() override;

    // Inserts the job under its index and wakes the thread; a second job of an
    // index already queued is refused.
    ErrorValue queueJob(std::unique_ptr<SaveJob> job);
    void addBlockedItem(int32_t index, std::unique_ptr<BlockedSaveItem> item);
    void setStatusUpdater(ImageHandlingStatusUpdater* updater) { statusUpdater_ = updater; }

    // Returns when the thread has worked through its queue.
    void waitForProcessing();
    // Drops every queued job unsaved.
    void purgeQueue();
    // Unblocks and drops every blocked item.
    void clearUnblockQueue();
    // Saves what is still queued, then clears; answers how many were saved.
    int32_t flushQueue();
    // Saves one job into each of its sequences; throws ErrorValue.
    void saveImages(const SaveJob& job, ImageHandlingStatusUpdater* updater) const;

    int32_t lastSavedIndex() const { return lastSavedIndex_; }
    bool running() const { return running_; }

private:
    bool postMessage(int type, bool mayBlock = true);
    // Reads every waiting message; false when a hang-up was among them.
    bool drainMessages();
    void processQueue(std::unique_ptr<SaveJob>& previous);
    void reportJob(ImageHandlingStatusUpdater& updater, const SaveJob& job, double& scriptTime,
                   int32_t& scriptLoad);
    void signalFinished();

    std::map<int32_t, std::unique_ptr<BlockedSaveItem>> blockedItems_;
    std::map<int32_t, std::unique_ptr<SaveJob>> saveQueue_;
    std::mutex queueLock_;
    std::mutex blockedLock_;
    std::mutex condLock_;
    std::condition_variable condProcFinished_;
    std::atomic<bool> processing_{false};
    std::atomic<bool> running_{true};
    std::atomic<bool> clearing_{false};
    std::atomic<int32_t> lastSavedIndex_{-1};
    // Times the thread found its message queue empty; guarded by condLock_.
    uint64_t finishedCount_ = 0;
    const int32_t queueCapacity_ = 2;
    RunningStatistics scriptLoadStats_{0.05};
    std::atomic<ImageHandlingStatusUpdater*> statusUpdater_{nullptr};
    GlobalErrorSink globalError_;
};
