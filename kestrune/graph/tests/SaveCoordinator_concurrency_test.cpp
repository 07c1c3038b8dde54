/*
 * Tests SaveCoordinator, which saves queued SaveJobs on its own thread strictly in index order,
 * starting from index 0. For each saved job it reports a message, a preview, any warning and
 * progress to an optional status updater, and releases producers blocked on that frame. A failed
 * save or script run goes to the global error sink and empties the queue; purge and flush also
 * empty it and make index 0 the next one expected. The test doubles write every action to a
 * mutex-guarded Journal, which the test reads after waitForProcessing.
 */
#include "graph/SaveCoordinator.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph/FileOutputManager.h"
#include "graph/ImageHandlingStatusUpdater.h"

namespace {

// Allocator for the preview images.
const Oxel::Memory::StandardMemAllocator heap;

// Records what the coordinator's thread does, for the test's thread.
class Journal {
public:
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }
    // Answers a copy made under the lock, so the test thread gets a snapshot while the coordinator
    // thread may still be adding.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class RecordingSequence : public ImageSequence {
public:
    // The job whose index equals failingIndex fails with "disk full" and is not journaled; -1
    // matches no index used here.
    RecordingSequence(Journal& journal, std::string name, int32_t failingIndex = -1)
        : journal_(journal), name_(std::move(name)), failingIndex_(failingIndex) {}
    ErrorValue addImage(int32_t index, const SaveJob& job) override {
        if (index == failingIndex_) {
            return ErrorValue("disk full");
        }
        journal_.add(name_ + " " + std::to_string(index) + " of frame " +
                     std::to_string(job.frameNumber));
        return ErrorValue();
    }
    // The saved-file messages show these names, e.g. "left0.tif" for index 0.
    std::string fileName(int32_t index) const override {
        return name_ + std::to_string(index) + ".tif";
    }

private:
    Journal& journal_;
    std::string name_;
    int32_t failingIndex_;
};

class RecordingUpdater : public ImageHandlingStatusUpdater {
public:
    explicit RecordingUpdater(Journal& journal) : journal_(journal) {}
    ErrorValue showMessage(const std::string& text) override {
        journal_.add("message: " + text);
        return ErrorValue();
    }
    ErrorValue showWarning(const std::string& text) override {
        journal_.add("warning: " + text);
        return ErrorValue();
    }
    ErrorValue updateProgress(int32_t frame, int32_t frameCount, int32_t scriptLoad,
                              int32_t queueFill) override {
        journal_.add("progress " + std::to_string(frame) + "/" + std::to_string(frameCount) +
                     " load " + std::to_string(scriptLoad) + " fill " + std::to_string(queueFill));
        return ErrorValue();
    }
    // Only the first pixel is recorded; job() puts 0xFF000000 plus the index there, which is
    // 4278190080 for job 0.
    ErrorValue sendPreview(const uint32_t* pixels, int32_t format, int32_t width, int32_t height,
                           int64_t bytes, const std::string& descriptor) override {
        journal_.add("preview " + std::to_string(pixels[0]) + " format " + std::to_string(format) +
                     " " + std::to_string(width) + "x" + std::to_string(height) + " " +
                     std::to_string(bytes) + " bytes " + descriptor);
        return ErrorValue();
    }

private:
    Journal& journal_;
};

// A script run that has already ended.
class EndedScriptRun : public SaveScriptRun {
public:
    // wait() returns at once, with a fixed elapsed time and an optional failure.
    EndedScriptRun(double milliseconds, ErrorValue failure = ErrorValue())
        : milliseconds_(milliseconds), failure_(std::move(failure)) {}
    void wait() override {}
    double elapsedMilliseconds() const override { return milliseconds_; }
    int32_t result() const override { return 1; }
    ErrorValue error() const override { return failure_; }

private:
    double milliseconds_;
    ErrorValue failure_;
};

class Unblocker : public BlockedSaveItem {
public:
    Unblocker(Journal& journal, int32_t frame) : journal_(journal), frame_(frame) {}
    void unblock() override { journal_.add("unblocked " + std::to_string(frame_)); }
    // Reports done at once; unblock() records which frame it was for.
    bool done() const override { return true; }

private:
    Journal& journal_;
    int32_t frame_;
};

class SaveCoordinatorTest : public ::testing::Test {
protected:
    // The global error sink records each failure as a "global: " line, after the updater's lines.
    SaveCoordinatorTest()
        : coordinator(
              [this](const ErrorValue& failure) { journal.add("global: " + failure.getMsg()); }) {}

    // lastIndex 2 makes progress read n/3, and the frame number is 100 plus the index. With
    // `preview` the image has 1 color, 2 rows and 3 columns, sent as 3x2 and 24 bytes, which is 6
    // pixels of 4 bytes; without it the preview stays unallocated.
    std::unique_ptr<SaveJob> job(int32_t index, int32_t failingIndex = -1, bool preview = true) {
        auto made = std::make_unique<SaveJob>();
        made->index = index;
        made->lastIndex = 2;
        made->frameNumber = 100 + index;
        made->sequences.emplace_back(
            "left", std::make_shared<RecordingSequence>(journal, "left", failingIndex));
        if (preview) {
            made->preview.allocate(1, 2, 3, Brovik::ImgAlignment(), heap);
            made->preview.color(0)(0, 0) = 0xFF000000u + static_cast<unsigned int>(index);
        }
        made->previewFormat = 7;
        made->previewDescriptor = "rgba";
        return made;
    }

    void queue(std::unique_ptr<SaveJob> made) {
        ASSERT_FALSE(coordinator.queueJob(std::move(made)).isError());
    }

    Journal journal;
    RecordingUpdater updater{journal};
    // Declared last, so it is destroyed before the journal and updater it refers to.
    SaveCoordinator coordinator;
};

// An empty queue lets waitForProcessing return at once, even twice, and nothing has been saved
// (-1).
TEST_F(SaveCoordinatorTest, IdleCoordinatorStartsWaitsAndStops) {
    coordinator.waitForProcessing();
    coordinator.waitForProcessing();
    EXPECT_TRUE(coordinator.running());
    EXPECT_EQ(coordinator.lastSavedIndex(), -1);
    EXPECT_TRUE(journal.lines().empty());

    // A FileOutputManager made with a default sink owns a coordinator that is already running.
    FileOutputManager manager{SaveCoordinator::GlobalErrorSink()};
    manager.saveCoordinator().waitForProcessing();
    EXPECT_TRUE(manager.saveCoordinator().running());
}

// Jobs 1 and 2 wait for job 0. The warning numbers job 0 as frame 1 with its absolute position
// 100. Queue fill goes 150, 100, 50 and load stays -1, since no job has a script run.
TEST_F(SaveCoordinatorTest, JobsQueuedOutOfOrderAreSavedInIndexOrderWithProgress) {
    coordinator.setStatusUpdater(&updater);
    queue(job(1));
    queue(job(2));
    coordinator.waitForProcessing();
    EXPECT_TRUE(journal.lines().empty()) << "1 and 2 wait for 0";
    EXPECT_EQ(coordinator.lastSavedIndex(), -1);

    std::unique_ptr<SaveJob> first = job(0);
    first->statusText = "dropped frame";
    first->statusKind = 1;
    queue(std::move(first));
    coordinator.waitForProcessing();
    const std::vector<std::string> expected = {
        "left 0 of frame 100",
        "message: Saved left image to file 'left0.tif'",
        "preview 4278190080 format 7 3x2 24 bytes rgba",
        "warning: Frame 1 (abs. pos. 100): dropped frame",
        "progress 1/3 load -1 fill 150",
        "left 1 of frame 101",
        "message: Saved left image to file 'left1.tif'",
        "preview 4278190081 format 7 3x2 24 bytes rgba",
        "progress 2/3 load -1 fill 100",
        "left 2 of frame 102",
        "message: Saved left image to file 'left2.tif'",
        "preview 4278190082 format 7 3x2 24 bytes rgba",
        "progress 3/3 load -1 fill 50",
    };
    EXPECT_EQ(journal.lines(), expected);
    EXPECT_EQ(coordinator.lastSavedIndex(), 2);
    // A null job is refused with code 4.
    EXPECT_EQ(coordinator.queueJob(nullptr).getErrorCode(), 4);
}

TEST_F(SaveCoordinatorTest, ScriptRunsOfEarlierJobsGiveTheScriptLoad) {
    // 25 frames a second is 40 ms per frame, against which each script run's time is taken as a
    // share.
    updater.frameRate = 25.0;  // 40 ms a frame
    coordinator.setStatusUpdater(&updater);
    std::unique_ptr<SaveJob> zero = job(0);
    zero->scriptRun = std::make_shared<EndedScriptRun>(20.0);
    std::unique_ptr<SaveJob> one = job(1);
    one->scriptRun = std::make_shared<EndedScriptRun>(60.0);
    queue(std::move(one));
    queue(job(2));
    queue(std::move(zero));
    coordinator.waitForProcessing();
    std::vector<std::string> progress;
    for (const std::string& line : journal.lines()) {
        if (line.rfind("progress", 0) == 0) {
            progress.push_back(line);
        }
    }
    // 20 ms of 40 is 50 %; then 150 % moves the running average to 55 %.
    EXPECT_EQ(progress, (std::vector<std::string>{"progress 1/3 load -1 fill 150",
                                                  "progress 2/3 load 50 fill 100",
                                                  "progress 3/3 load 55 fill 50"}));

    // A failed run stops the saving before the next job.
    coordinator.purgeQueue();
    // After the purge, index 0 is the next one expected again, so the failing job 0 is saved
    // before job 1.
    std::unique_ptr<SaveJob> failing = job(0);
    failing->scriptRun = std::make_shared<EndedScriptRun>(5.0, ErrorValue("script failed"));
    queue(job(1));
    queue(std::move(failing));
    coordinator.waitForProcessing();
    EXPECT_EQ(journal.lines().back(), "global: script failed");
    EXPECT_EQ(coordinator.lastSavedIndex(), -1);
}

// The producer blocked on frame 0 is released only after job 0 is saved.
TEST_F(SaveCoordinatorTest, BlockedProducersAreReleasedAfterTheirFrame) {
    coordinator.addBlockedItem(0, std::make_unique<Unblocker>(journal, 0));
    queue(job(0));
    coordinator.waitForProcessing();
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"left 0 of frame 100", "unblocked 0"}));

    // A purge releases the blocked ones too and starts again from index 0.
    coordinator.addBlockedItem(5, std::make_unique<Unblocker>(journal, 5));
    // Job 3 waits for index 1, so only the purge can release frame 5.
    queue(job(3));
    coordinator.waitForProcessing();
    coordinator.purgeQueue();
    EXPECT_EQ(journal.lines().back(), "unblocked 5");
    EXPECT_EQ(coordinator.lastSavedIndex(), -1);
    EXPECT_EQ(coordinator.flushQueue(), 0);
}

// Flushing saves jobs 1 and 2 despite the gap at 0 and answers 2, but does not advance
// lastSavedIndex.
TEST_F(SaveCoordinatorTest, FlushSavesWhatIsLeftAndAnswersTheCount) {
    queue(job(1));
    queue(job(2));
    EXPECT_EQ(coordinator.flushQueue(), 2);
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{"left 1 of frame 101", "left 2 of frame 102"}));
    EXPECT_EQ(coordinator.lastSavedIndex(), -1);
    EXPECT_EQ(coordinator.flushQueue(), 0);
    // A duplicate index is refused, not lost silently.
    queue(job(4));
    // The second job with index 4 is refused while the first still waits in the queue.
    EXPECT_EQ(coordinator.queueJob(job(4)).getMsg(),
              "Failed: <ParamErr>  queueJob: frame index 4 is already queued");
}

// Each case makes job 0 fail in another way: the sequence fails, the preview is missing, or the
// sequence pointer is null. Each time, job 1 is dropped with the purge and the coordinator keeps
// running.
TEST_F(SaveCoordinatorTest, FailedSaveBecomesTheGlobalErrorAndPurges) {
    struct Case {
        int32_t failingIndex;
        bool preview;
        bool nullSequence;
        std::string global;
    };
    const Case cases[] = {
        {0, true, false, "global: disk full"},
        {-1, false, false, "global: No preview image was created."},
        {-1, true, true, "global: Internal error: Empty left image sequence."},
    };
    coordinator.setStatusUpdater(&updater);
    for (const Case& c : cases) {
        std::unique_ptr<SaveJob> failing = job(0, c.failingIndex, c.preview);
        if (c.nullSequence) {
            failing->sequences[0].second.reset();
        }
        // Job 1 waits in the queue before job 0 can fail.
        queue(job(1));
        queue(std::move(failing));
        coordinator.waitForProcessing();
        const std::vector<std::string> lines = journal.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.global);
        EXPECT_EQ(coordinator.lastSavedIndex(), -1) << "purged";
        EXPECT_EQ(coordinator.flushQueue(), 0) << "job 1 was dropped";
        EXPECT_TRUE(coordinator.running());
    }
}

}  // namespace
