#pragma once

#include <cstddef>
#include <functional>
#include <memory>

class pool_core;

// A fixed-size pool of worker threads that take tasks from one first-in-first-out
// queue. The size changes only through resize; a worker whose task throws is
// replaced. Deleting the pool runs every queued task and joins every worker.
class WorkerPool {
public:
    using Task = std::function<void()>;

    // A thread that cannot be started leaves the pool with fewer workers.
    explicit WorkerPool(size_t workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Appends the task at the back of the queue; an empty task is skipped.
    bool schedule(Task task);
    // Blocks until no worker is busy and the queue is empty: it also waits for
    // tasks that other callers scheduled. A task must not wait on its own pool.
    void wait();
    // Workers that exist now.
    size_t size() const;
    // Sets the wanted worker count: surplus workers end the next time they look
    // for a task; missing ones are started. False after shutdown began or when
    // a thread cannot be started (the workers started so far stay).
    bool resize(size_t workers);

private:
    std::shared_ptr<pool_core> core_;
};
