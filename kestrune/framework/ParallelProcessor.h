#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ErrorValue.h"
#include "framework/ThreadingModel.h"
#include "framework/WorkerPool.h"

class GenericParallelProcessor;

// The state of one thread index during one run; only its own thread writes
// the result, and the run reads it after every thread has finished. The
// processor keeps its records from run to run.
struct ParallelThreadRecord {
    GenericParallelProcessor* processor = nullptr;
    int32_t threadIndex = 0;
    int32_t threadCount = 0;
    ErrorValue result;
};

// Runs the work of thread indices 0 to n-1 under the chosen threading model and
// joins their results: the lowest failing index gives the code, and each later
// failure is put in front of the text gathered so far. In the pool models the
// calling thread runs index 0 itself and then waits for its own tasks only, so
// processors that share a thread group do not hold each other up; a run started
// inside a pool task runs every index in that task's thread. A warm run in the
// pool models allocates nothing.
class GenericParallelProcessor {
public:
    // Thread counts arrive in node messages; this bounds the threads and
    // records one run may start.
    static constexpr int32_t kMaxThreads = 1024;

    GenericParallelProcessor() = default;
    virtual ~GenericParallelProcessor();
    GenericParallelProcessor(const GenericParallelProcessor&) = delete;
    GenericParallelProcessor& operator=(const GenericParallelProcessor&) = delete;

    virtual ErrorValue run();
    // The work of one index. Implementations return their failures; an
    // exception that escapes anyway is caught and reported for its index.
    virtual ErrorValue runThread(int32_t threadIndex) = 0;

    ErrorValue setThreadingModel(const std::string& name);
    // Any mode is stored; one outside the table fails at the next run.
    ErrorValue setThreadingMode(int32_t mode);
    // Counts below 1 are stored as 1; counts above kMaxThreads are refused.
    ErrorValue setNumThreads(int32_t threads);
    // Acts only in the shared-pool mode; always succeeds.
    ErrorValue setThreadGroupId(const std::string& group);

    int32_t getThreadingMode() const { return mode_; }
    int32_t getNumThreads() const { return numThreads_; }
    const std::string& getThreadGroupId() const { return threadGroupId_; }

    // The joining rule, for derived classes that gather results themselves.
    static void joinResult(ErrorValue& joined, const ErrorValue& part);

protected:
    // At most one thread wanted: index 0 runs in the calling thread, in every mode.
    bool singleThreadShortcut_ = true;

private:
    ErrorValue runThreadGuarded(int32_t threadIndex);
    // Sets up the records for a run of `threads` indices; storage is reused.
    void prepareRecords(int32_t threads);
    ErrorValue joinRecords() const;

    template <typename Thread>
    ErrorValue runOnFreshThreads(int32_t threads);
    ErrorValue runOnPool(WorkerPool& pool, int32_t threads);
    ErrorValue runOnPrivatePool(int32_t threads);
    ErrorValue runOnSharedPool(int32_t threads);
    ErrorValue runSequential(int32_t threads);

    // Takes this processor's reference of its group and grows the group's
    // pool to the thread count.
    void joinThreadGroup();
    void leaveThreadGroup();

    int32_t mode_ = THREADING_DEFAULT;
    int32_t numThreads_ = 0;
    std::unique_ptr<WorkerPool> privatePool_;
    std::string threadGroupId_;
    std::vector<ParallelThreadRecord> records_;
    // The pool tasks of indices 1 to n-1, kept with the records from run to run.
    std::vector<WorkerPool::Task> poolTasks_;
};
