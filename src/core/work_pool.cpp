/*
 * Shares one task's items between the calling thread and a fixed set of workers. RunErased
 * publishes the task under the mutex with a new generation and wakes the workers; all of them then
 * draw item numbers from one atomic counter until it reaches the count, and the caller waits until
 * no worker is busy.
 */
#include "core/work_pool.h"

#include <algorithm>

namespace gyracal {

WorkPool::WorkPool(int threads) {
    const int extra = std::max(threads, 1) - 1;
    workers_.reserve(static_cast<std::size_t>(extra));
    for (int i = 0; i < extra; ++i) workers_.emplace_back([this] { Work(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

int WorkPool::ThreadsFor(int requested, int items) {
    int threads = requested;
    if (threads < 1) threads = static_cast<int>(std::thread::hardware_concurrency());
    return std::max(1, std::min(threads, items));
}

void WorkPool::Drain(Function function, void* context, int count) {
    // Each fetch_add hands a number to one thread only; with a count of 3, a thread that draws 3
    // or more stops.
    for (int item = next_.fetch_add(1); item < count; item = next_.fetch_add(1)) function(context, item);
}

void WorkPool::RunErased(int count, Function function, void* context) {
    if (count <= 0) return;
    if (workers_.empty()) {
        for (int item = 0; item < count; ++item) function(context, item);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A worker that woke late may still be draining the previous task; resetting next_ under
        // it would make it run that task's items again.
        idle_.wait(lock, [this] { return busy_ == 0; });
        function_ = function;
        context_ = context;
        count_ = count;
        next_.store(0);
        ++generation_;
    }
    wake_.notify_all();
    Drain(function, context, count);
    // Every item was taken: those the caller took are done, and those a worker took are done once
    // no worker is busy.
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return busy_ == 0; });
}

void WorkPool::Work() {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        const Function function = function_;
        void* const context = context_;
        const int count = count_;
        // Raised under the same lock that read the task, so the caller cannot see busy_ at 0 while
        // a worker holds a task it has yet to drain.
        ++busy_;
        lock.unlock();
        Drain(function, context, count);
        lock.lock();
        if (--busy_ == 0) idle_.notify_all();
    }
}

}  // namespace gyracal
