/*
 * Runs one ACE task thread that saves frames in strict index order. queueJob stores a job in
 * saveQueue_ under its index and posts a data message. For each message that is not a hang-up, svc
 * runs processQueue, which saves jobs while the lowest queued index is exactly lastSavedIndex_ +
 * 1. For each job it waits for the previous job's script, reports progress and unblocks waiting
 * producers. waitForProcessing syncs with the thread through finishedCount_, which the thread
 * raises under condLock_ each time it finds its message queue empty. A failure goes to the global
 * error sink and purges the queue. Destruction posts a hang-up, joins the thread and flushes what
 * is left.
 */
#include "graph/SaveCoordinator.h"

#include <ace/Message_Block.h>

#include <chrono>
#include <cmath>

#include "graph/ImageHandlingStatusUpdater.h"

SaveCoordinator::SaveCoordinator(GlobalErrorSink globalError)
    : ErrorObject(PLAIN, "SaveCoordinator"), globalError_(std::move(globalError)) {
    // activate starts one joinable thread running svc. If it fails, running_ is cleared so
    // queueJob refuses jobs and waitForProcessing returns at once.
    if (activate(THR_NEW_LWP | THR_JOINABLE, 1) != 0) {
        running_ = false;
        error("SaveCoordinator: the saving thread could not be started.");
    }
}

SaveCoordinator::~SaveCoordinator() {
    // Without a running thread no hang-up is posted. wait() joins the thread, then flushQueue
    // saves leftovers in the destroying thread.
    if (running_ && !postMessage(kHangUp)) {
        error("SaveCoordinator: the hang-up could not be posted.");
    }
    wait();
    flushQueue();
}

bool SaveCoordinator::postMessage(int type, bool mayBlock) {
    // The thread reads only the message type. A hang-up block carries no payload, the others carry
    // 4 bytes.
    auto* block = new ACE_Message_Block(type == kHangUp ? 0 : 4,
                                        static_cast<ACE_Message_Block::ACE_Message_Type>(type));
    // A time in the past makes a full queue answer at once instead of waiting.
    ACE_Time_Value now(ACE_Time_Value::zero);
    // With a null timeout putq waits for room. If putq fails, the queue never took the block, so
    // it is released here.
    if (putq(block, mayBlock ? nullptr : &now) < 0) {
        block->release();
        return false;
    }
    return true;
}

void SaveCoordinator::signalFinished() {
    {
        std::lock_guard<std::mutex> lock(condLock_);
        // Checked under the lock that waitForProcessing posts under, so a
        // wake-up posted before this point is never counted as handled.
        if (!msg_queue()->is_empty() && running_) {
            return;
        }
        debug("svc: mCondProcFinished.signal()");
        processing_ = false;
        ++finishedCount_;
    }
    condProcFinished_.notify_all();
}

// Each data or wake-up message only says "look at the map". Reading them here keeps them from
// waking the thread again for jobs this pass already handles. Reading stops at a hang-up, and
// messages behind it stay queued.
bool SaveCoordinator::drainMessages() {
    bool hangUp = false;
    while (!msg_queue()->is_empty()) {
        ACE_Message_Block* block = nullptr;
        if (getq(block) < 0) {
            break;
        }
        hangUp = hangUp || block->msg_type() == kHangUp;
        block->release();
        if (hangUp) {
            break;
        }
    }
    return !hangUp;
}

int SaveCoordinator::svc() {
    while (running_) {
        // Signalled before blocking in getq, so every time the thread goes idle, a waiter sees the
        // count move.
        signalFinished();
        ACE_Message_Block* block = nullptr;
        if (getq(block) < 0) {
            error("svc: Error while waiting for message. Bailing out.");
            running_ = false;
            signalFinished();
            return 0;
        }
        processing_ = true;
        const int type = block->msg_type();
        block->release();
        if (type == kHangUp) {
            running_ = false;
            signalFinished();
            return 0;
        }
        debug("svc: Processing started.");
        // The last saved job leaves processQueue through this pointer, so its script run is waited
        // for before the thread goes idle.
        std::unique_ptr<SaveJob> previous;
        try {
            processQueue(previous);
            if (previous && previous->scriptRun) {
                previous->scriptRun->wait();
                previous->scriptRun.reset();
            }
        } catch (const ErrorValue& failure) {
            error("svc: An error occured in the save coordinator task.");
            if (globalError_) {
                globalError_(failure);
            }
            // Purging drops every queued job and resets lastSavedIndex_ to -1, so after a failure
            // the next job must have index 0.
            purgeQueue();
        }
        previous.reset();
        debug("svc: Processing finished.");
    }
    signalFinished();
    return 0;
}

namespace {

// Waits for the script run of the job saved before; the handle is dropped
// once the run answers that it is over.
void waitForScript(SaveJob& job, double& scriptTime) {
    SaveScriptRun& run = *job.scriptRun;
    run.wait();
    scriptTime = run.elapsedMilliseconds();
    const ErrorValue failure = run.error();
    // The handle is dropped only once the run reports that it is over.
    if (run.result() != 0) {
        job.scriptRun.reset();
    }
    // The error is thrown after the handle decision. A failed script therefore reaches svc's catch
    // and purges the queue.
    if (failure.isError()) {
        throw failure;
    }
}

}  // namespace

void SaveCoordinator::processQueue(std::unique_ptr<SaveJob>& previous) {
    double scriptTime = -1.0;
    int32_t scriptLoad = -1;
    std::unique_lock<std::mutex> lock(queueLock_);
    // No gaps allowed. With lastSavedIndex_ 2 and queued {3, 5}, job 3 is saved and job 5 waits
    // until 4 arrives. queueLock_ is held only while the map head is checked and taken, so
    // producers can queue while a job is saved.
    while (!saveQueue_.empty() && saveQueue_.begin()->first == lastSavedIndex_ + 1) {
        if (!drainMessages()) {
            running_ = false;
            processing_ = false;
        }
        if (!running_) {
            break;
        }
        std::unique_ptr<SaveJob> job = std::move(saveQueue_.begin()->second);
        saveQueue_.erase(saveQueue_.begin());
        lock.unlock();
        // The previous job's script must finish before this job's images are saved. Its time feeds
        // the script load that reportJob computes.
        if (previous && previous->scriptRun) {
            waitForScript(*previous, scriptTime);
        }
        debug("svc: Processing frame %d.", job->frameNumber);
        // Read once, so a concurrent setStatusUpdater cannot split one job between two updaters.
        ImageHandlingStatusUpdater* updater = statusUpdater_;
        saveImages(*job, updater);
        if (updater != nullptr) {
            reportJob(*updater, *job, scriptTime, scriptLoad);
        }
        // Advances only after saving and reporting returned. A throw leaves it as it was until svc
        // purges.
        lastSavedIndex_ = job->index;
        previous = std::move(job);
        {
            std::lock_guard<std::mutex> blocked(blockedLock_);
            // Items are visited in index order and the walk stops at the first one not done. Later
            // producers stay blocked behind it.
            for (auto item = blockedItems_.begin(); item != blockedItems_.end();) {
                debug("svc: Attempting to unblock frame %i.", item->first);
                item->second->unblock();
                if (!item->second->done()) {
                    break;
                }
                debug("svc: Removing frame %i from list of blocked items.", item->first);
                item = blockedItems_.erase(item);
            }
        }
        lock.lock();
    }
}

void SaveCoordinator::reportJob(ImageHandlingStatusUpdater& updater, const SaveJob& job,
                                double& scriptTime, int32_t& scriptLoad) {
    // Index 0 starts a new sequence, so the script load statistics start over.
    if (job.index == 0) {
        scriptLoadStats_.reset();
        scriptTime = -1.0;
        scriptLoad = -1;
    }
    if (job.preview.planes().empty()) {
        throw ErrorValue("No preview image was created.");
    }
    const Brovik::matrix<unsigned int>& plane = job.preview.planes()[0];
    const int32_t width = plane.cols();
    const int32_t height = plane.rows();
    debug("svc: Sending preview image for frame %d (%ld x %ld pixels).", job.frameNumber,
          static_cast<long>(width), static_cast<long>(height));
    ErrorValue answer = updater.sendPreview(plane.data(), job.previewFormat, width, height,
                                            int64_t(width) * height * 4, job.previewDescriptor);
    if (answer.isError()) {
        warning("svc: The preview of frame %d was not taken: %s", job.frameNumber,
                answer.getMsg().c_str());
    }
    if (!job.statusText.empty()) {
        const std::string text = "Frame " + std::to_string(job.index + 1) + " (abs. pos. " +
                                 std::to_string(job.frameNumber) + "): " + job.statusText;
        // The text numbers frames from 1: index 4 of frame 120 reads "Frame 5 (abs. pos. 120):
        // ...".
        answer = job.statusKind == 1 ? updater.showWarning(text) : updater.showMessage(text);
        if (answer.isError()) {
            warning("svc: %s", answer.getMsg().c_str());
        }
    }
    size_t queued = 0;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        queued = saveQueue_.size();
    }
    const int32_t fill =
        static_cast<int32_t>(std::ceil(double(queued + 1) / double(queueCapacity_) * 100.0));
    if (scriptTime >= 0.0 && updater.frameRate != 0.0) {
        // A frame rate of 25 gives 40 ms, and a 30 ms script adds ceil(75) = 75 to the running
        // statistics. Rates above 1000 make the interval 0, and the load is then not updated.
        const int32_t interval = static_cast<int32_t>(1000.0 / updater.frameRate);
        if (interval > 0) {
            scriptLoadStats_.add(std::ceil(scriptTime * 100.0 / interval));
            scriptLoad = static_cast<int32_t>(std::ceil(scriptLoadStats_.average()));
            debug("svc: frameInterval=%d ms, scriptTime=%d ms, scriptLoad=%ld%%", interval,
                  static_cast<int>(scriptTime), static_cast<long>(scriptLoad));
        }
    }
    answer = updater.updateProgress(job.index + 1, job.lastIndex + 1, scriptLoad, fill);
    if (answer.isError()) {
        warning("svc: %s", answer.getMsg().c_str());
    }
}

void SaveCoordinator::saveImages(const SaveJob& job, ImageHandlingStatusUpdater* updater) const {
    // The sequences are saved in list order. A null sequence or a failing addImage throws, and the
    // sequences before it in this job are already written. A failing status message only warns.
    for (const auto& named : job.sequences) {
        const std::string& name = named.first;
        if (!named.second) {
            error("saveImages: Frame %d has empty %s image sequence.", job.frameNumber,
                  name.c_str());
            throw ErrorValue("Internal error: Empty %s image sequence.", name.c_str());
        }
        const ErrorValue added = named.second->addImage(job.index, job);
        if (added.isError()) {
            error("svc: Could not add image %d to %s sequence.", job.frameNumber, name.c_str());
            throw added;
        }
        const std::string file = named.second->fileName(job.index);
        message("saveImages: Saved %s image to file '%s'", name.c_str(), file.c_str());
        if (updater != nullptr) {
            const ErrorValue shown =
                updater->showMessage("Saved " + name + " image to file '" + file + "'");
            if (shown.isError()) {
                warning("saveImages: %s", shown.getMsg().c_str());
            }
        }
    }
}

ErrorValue SaveCoordinator::queueJob(std::unique_ptr<SaveJob> job) {
    if (!job) {
        return ErrorValue(ErrorCategory::Parameter, "queueJob: no job");
    }
    // The index is read before the job moves into the map.
    const int32_t index = job->index;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        if (!saveQueue_.emplace(index, std::move(job)).second) {
            return ErrorValue(ErrorCategory::Parameter,
                              "queueJob: frame index %d is already queued", index);
        }
    }
    // The job is stored before the thread is checked. With a stopped thread it stays queued for
    // flushQueue, and the caller still gets a State error.
    if (!running_ || !postMessage(ACE_Message_Block::MB_DATA)) {
        return ErrorValue(ErrorCategory::State,
                          "queueJob: the saving thread is not running (frame index %d queued)",
                          index);
    }
    return ErrorValue();
}

void SaveCoordinator::addBlockedItem(int32_t index, std::unique_ptr<BlockedSaveItem> item) {
    std::lock_guard<std::mutex> lock(blockedLock_);
    // An item already waiting under this index is replaced.
    blockedItems_[index] = std::move(item);
}

void SaveCoordinator::waitForProcessing() {
    if (!running_) {
        return;
    }
    debug("waitForProcessing: Started.");
    std::unique_lock<std::mutex> lock(condLock_);
    // The wake-up is posted under the lock that the thread counts its empty
    // queue under: the count moves on only once this wake-up was handled. A
    // full queue is not waited for (the thread needs this lock to drain it):
    // its messages wake the thread just as well.
    if (!postMessage(kWakeUp, false)) {
        debug("waitForProcessing: the queue is full; its messages wake the thread.");
    }
    // Taken after posting, so only a count raised after the wake-up ends the wait.
    const uint64_t handled = finishedCount_;
    while (finishedCount_ == handled && running_ && thr_count() > 0) {
        debug("waitForProcessing: mCondProcFinished.wait()");
        // Waking every 100 ms re-checks running_ and the thread count, so the wait also ends if
        // the thread stops without notifying.
        condProcFinished_.wait_for(lock, std::chrono::milliseconds(100));
    }
    debug("waitForProcessing: Finished.");
}

void SaveCoordinator::clearUnblockQueue() {
    std::lock_guard<std::mutex> lock(blockedLock_);
    // exchange keeps the earlier flag, so when called from purgeQueue or flushQueue, clearing_
    // stays true on return.
    const bool wasClearing = clearing_.exchange(true);
    for (auto& item : blockedItems_) {
        debug("clearUnblockQueue: Attempting to unblock frame %d.", item.first);
        item.second->unblock();
    }
    blockedItems_.clear();
    clearing_ = wasClearing;
}

void SaveCoordinator::purgeQueue() {
    debug("purgeQueue");
    clearing_ = true;
    clearUnblockQueue();
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        saveQueue_.clear();
        lastSavedIndex_ = -1;
    }
    clearing_ = false;
}

int32_t SaveCoordinator::flushQueue() {
    debug("flushQueue");
    // Waiting first lets the thread save what it can in order. What remains sits behind a gap or
    // was left after a stop.
    waitForProcessing();
    clearing_ = true;
    int32_t saved = 0;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        try {
            // Leftover jobs are saved in index order, gaps and all, while queueLock_ is held. The
            // first failure ends the loop, and saved counts only the jobs before it.
            for (const auto& entry : saveQueue_) {
                warning("flushQueue: Frame %d was left in queue.", entry.second->frameNumber);
                saveImages(*entry.second, statusUpdater_);
                ++saved;
            }
        } catch (const ErrorValue& failure) {
            error("flushQueue: Error while flushing the saving queue : %s.",
                  failure.getMsg().c_str());
        }
    }
    clearUnblockQueue();
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        saveQueue_.clear();
        lastSavedIndex_ = -1;
    }
    clearing_ = false;
    return saved;
}
