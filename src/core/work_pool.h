#ifndef GYRACAL_CORE_WORK_POOL_H
#define GYRACAL_CORE_WORK_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace gyracal {

// A fixed set of threads that share out the items of one task at a time. The caller's thread
// takes items too, so a pool of one thread starts none and runs every item on the caller's.
// Items are handed out in ascending order, but may finish in any order: a task that needs an
// order of its own (a sum over the items, say) keeps each item's result apart and combines them
// after Run. Starting a task allocates nothing.
class WorkPool {
public:
    // `threads` is clamped to at least 1.
    explicit WorkPool(int threads);
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    int Threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls task(item) for every item in [0, count) and returns once all calls have returned.
    // The task must not throw. Not to be called from inside a task, nor from two threads at once.
    template <class Task>
    void Run(int count, Task& task) {
        RunErased(count, [](void* context, int item) { (*static_cast<Task*>(context))(item); }, &task);
    }

    // The threads a run of `items` independent pieces should use: `requested` when it is at least
    // 1, else the hardware's threads; never more than `items` and never fewer than 1.
    static int ThreadsFor(int requested, int items);

private:
    using Function = void (*)(void*, int);

    void RunErased(int count, Function function, void* context);
    void Work();
    void Drain(Function function, void* context, int count);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<std::thread> workers_;
    // Guarded by mutex_: the task on offer, told apart by its generation, and how many workers are
    // still inside one. A worker may join a task after its items are gone, so the next task waits
    // for busy_ to drop to zero before it resets next_.
    std::uint64_t generation_ = 0;
    Function function_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    int busy_ = 0;
    bool stopping_ = false;
    std::atomic<int> next_{0};
};

}  // namespace gyracal

#endif
