#include "DatabaseThread.h"

namespace tarvikhost {

DatabaseThread::DatabaseThread() : thread_([this] { loop(); }) {}

DatabaseThread::~DatabaseThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.store(true, std::memory_order_release);
    }
    wake_.notify_one();
    thread_.join();
}

void DatabaseThread::post(std::function<void()> job) {
    bool sleeping = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.store(true, std::memory_order_release);
        sleeping = sleeping_;
    }
    if (sleeping)
        wake_.notify_one();
}

void DatabaseThread::loop() {
    for (;;) {
        std::function<void()> job;
        // A session's next entry comes about one loopback round trip after the answer to its last:
        // watching the queue that long spares this thread a sleep and a wake-up per entry.
        const auto watchUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
        while (!queued_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < watchUntil)
            std::this_thread::yield();
        {
            std::unique_lock lock(mutex_);
            sleeping_ = true;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            sleeping_ = false;
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
            queued_.store(!jobs_.empty(), std::memory_order_relaxed);
        }
        job(); // a packaged task: its exception goes to the waiting caller
    }
}

} // namespace tarvikhost
