#pragma once
// One thread that runs every statement of a database connection, in the order asked: Qt allows a
// connection only in the thread that made it, while the host's handlers run on many threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvikhost {

class DatabaseThread {
public:
    DatabaseThread();
    ~DatabaseThread(); // runs what is still queued, then ends the thread
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    // Runs job on the database thread and waits for it; its result or exception comes back to
    // the caller. A job must not call run itself: it would wait for itself.
    template <typename Job> auto run(Job job) -> decltype(job()) {
        // The queued job owns the task, so nothing on this stack is touched once get() returns.
        auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // Queues job to run on the database thread and returns at once. The job must not throw.
    void post(std::function<void()> job);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    bool sleeping_ = false;           // waiting on wake_: a new job must notify it
    std::atomic<bool> queued_{false}; // a job is waiting (or stopping_), read without the lock
    std::thread thread_;              // last: started once the members above exist
};

} // namespace tarvikhost
