#pragma once
// Work handed to the window's thread from the threads of an import run: the run's steps that
// touch the table and the grid, and what a session's broker shows (the hourglass, message boxes,
// the sign-on and error windows). A worker waits for what it hands over; the window's thread
// never waits for a worker. The hand-over goes through a lock of its own, so that what one
// thread wrote is seen by the other in order, and only a bare wake-up event goes through Qt.
#include <QObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class MainThreadCalls : public QObject {
public:
    explicit MainThreadCalls(QObject* parent = nullptr); // on the window's thread
    ~MainThreadCalls() override;

    // Runs job on the window's thread and waits for it (at once when called there); what it throws
    // comes out here.
    void call(const std::function<void()>& job);
    // Runs job on the window's thread later, without waiting; it must handle its own failures.
    void post(std::function<void()> job);
    // On the window's thread: runs what is waiting.
    void runWaiting();

    // For the calling thread (a session's worker), until it is removed: the hourglass, message
    // boxes and the broker's windows reach the window's thread through calls. The hourglass shows
    // while any worker's call is under way.
    static void installWorkerSeams(MainThreadCalls& calls);
    static void removeWorkerSeams();

protected:
    bool event(QEvent* event) override;

private:
    struct Job {
        explicit Job(std::function<void()> job, bool waitedFor = false)
            : run(std::move(job)), waited(waitedFor) {}
        std::function<void()> run;
        bool waited = false;
        bool done = false;
        std::exception_ptr failure;
    };
    std::mutex mutex_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<Job>> jobs_;
    int hourglasses_ = 0; // workers whose call shows the hourglass

    friend class WorkerCursor;
};
