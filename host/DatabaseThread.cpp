/*
 * Runs posted jobs one at a time, in posting order, on a thread of its own that lasts from
 * construction to destruction.
 */
#include "DatabaseThread.h"

namespace tarvikhost {

DatabaseThread::DatabaseThread() : thread_([this] { loop(); }) {}

DatabaseThread::~DatabaseThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DatabaseThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DatabaseThread::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping ends the loop only once the queue is empty, so the destructor waits for
            // jobs already posted.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job(); // a packaged task: its exception goes to the waiting caller
    }
}

} // namespace tarvikhost
