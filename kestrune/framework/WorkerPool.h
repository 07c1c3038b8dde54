#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class pool_core;

// A fixed-size pool of worker threads that take tasks from one first-in-first-out
// queue. The size changes only through resize; a worker whose task throws is
// replaced. Deleting the pool runs every queued task and joins every worker.
// Once the queue has grown to the most tasks ever queued at once, scheduling
// and running tasks allocate nothing (a task whose callable fits in a
// std::function's own storage, such as a lambda holding two pointers).
class WorkerPool {
public:
    using Task = std::function<void()>;

    // The completion of one caller's tasks, so that the caller waits for its
    // own tasks only. It counts the tasks still to run, set before they are
    // scheduled. A finished task no longer touches the latch, so the caller
    // may let it go as soon as wait(latch) returns.
    class Latch {
    public:
        explicit Latch(uint32_t tasks) : state_(tasks) {}
        Latch(const Latch&) = delete;
        Latch& operator=(const Latch&) = delete;

    private:
        friend class pool_core;
        // The count in the low bits; the top bit is set while the waiter sleeps.
        std::atomic<uint32_t> state_;
    };

    // A thread that cannot be started leaves the pool with fewer workers.
    explicit WorkerPool(size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Appends the task at the back of the queue; an empty task is skipped.
    // False only when the queue cannot grow.
    bool schedule(Task task);
    // As above; the latch counts down once the task has run, also when it
    // throws or when the pool's deletion runs it. A task that is not queued
    // (false) counts the latch down at once.
    bool schedule(Task task, Latch& done);
    // Queues copies of tasks[0..count) under one hold of the queue and wakes
    // only as many sleeping workers as there are tasks, so that a parallel run
    // costs one hand-over instead of one per task. The latch counts each task
    // as above. Returns how many were queued, from the first on; the others,
    // for which the queue could not grow, count the latch down at once.
    size_t schedule(const Task* tasks, size_t count, Latch& done);
    // Blocks until no worker is busy and the queue is empty: it also waits for
    // tasks that other callers scheduled. A task must not wait on its own pool.
    void wait();
    // Blocks until the latch counts 0; it spins briefly before it sleeps.
    void wait(Latch& done);
    // Workers that exist now.
    size_t size() const;
    // Sets the wanted worker count: surplus workers end the next time they look
    // for a task; missing ones are started. False after shutdown began or when
    // a thread cannot be started (the workers started so far stay).
    bool resize(size_t workers);

    // True in a worker thread of any pool. Work started from there must not
    // wait for queued tasks: every worker might be waiting the same way.
    static bool isWorkerThread();

private:
    std::shared_ptr<pool_core> core_;
};
