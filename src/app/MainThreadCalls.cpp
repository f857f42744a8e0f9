/*
 * Carries work from worker threads to the thread this object lives on. call and post put a Job
 * into jobs_ under mutex_ and post a wake-up event, on which runWaiting takes the jobs out in
 * order and runs them. The Worker classes stand in for the cursor, the dialogs and the broker's
 * windows on a worker's thread and use the same queue. They keep a reference to the
 * MainThreadCalls, so they must be removed from their thread before it is destroyed.
 */
#include "MainThreadCalls.h"

#include "BrokerUi.h"
#include "Cursor.h"
#include "Dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace {

const QEvent::Type kWakeUp = QEvent::User;

} // namespace

// A worker's hourglass: its own state, as the tracking cursor keeps one per thread, and the
// window's cursor shows the hourglass while any worker has one.
class WorkerCursor : public Cursor {
public:
    explicit WorkerCursor(MainThreadCalls& calls) : calls_(calls) {}
    bool isDefault() const override { return isDefault_; }
    void showHourglass() override {
        // Counts this worker once however often it asks, so that one restoreDefault balances it.
        if (!isDefault_)
            return;
        isDefault_ = false;
        const std::lock_guard lock(calls_.mutex_);
        // Only the first worker in and the last one out queue a cursor change. With two workers
        // the count goes 1, 2, 1, 0: the show is queued at the first step and the restore at the
        // last. Counting and queueing under one lock keeps those jobs in the order of the count.
        if (calls_.hourglasses_++ == 0)
            calls_.jobs_.push_back(
                std::make_shared<MainThreadCalls::Job>([] { Cursor::current().showHourglass(); }));
        wake();
    }
    void restoreDefault() override {
        if (isDefault_)
            return;
        isDefault_ = true;
        const std::lock_guard lock(calls_.mutex_);
        if (--calls_.hourglasses_ == 0)
            calls_.jobs_.push_back(
                std::make_shared<MainThreadCalls::Job>([] { Cursor::current().restoreDefault(); }));
        wake();
    }

private:
    void wake() { QCoreApplication::postEvent(&calls_, new QEvent(kWakeUp)); }
    MainThreadCalls& calls_;
    bool isDefault_ = true;
};

namespace {

class WorkerDialogs : public Dialogs {
public:
    explicit WorkerDialogs(MainThreadCalls& calls) : calls_(calls) {}
    Answer showMessage(const std::string& text, const std::string& caption, Buttons buttons,
                       Icon icon) override {
        Answer answer = Answer::Ok;
        calls_.call([&] { answer = Dialogs::current().showMessage(text, caption, buttons, icon); });
        return answer;
    }

private:
    MainThreadCalls& calls_;
};

// The broker's windows open on the window's thread while the worker waits; what they call on the
// worker's broker is called from there meanwhile, one thread at a time.
class WorkerBrokerUi : public BrokerUi {
public:
    explicit WorkerBrokerUi(MainThreadCalls& calls) : calls_(calls) {}
    bool runSignOnWindow(TRPCBroker& broker) override {
        return onWindow([&] { return BrokerUi::current().runSignOnWindow(broker); });
    }
    bool selectDivision(const std::string& preset, TRPCBroker& broker) override {
        return onWindow([&] { return BrokerUi::current().selectDivision(preset, broker); });
    }
    bool chooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker) override {
        return onWindow([&] { return BrokerUi::current().chooseDivision(divisionList, broker); });
    }
    bool restoreApplication() override {
        return onWindow([] { return BrokerUi::current().restoreApplication(); });
    }
    void showUnhandledError(const std::string& message) override {
        calls_.call([&] { BrokerUi::current().showUnhandledError(message); });
    }

private:
    template <typename Step> bool onWindow(const Step& step) {
        bool result = false;
        calls_.call([&] { result = step(); });
        return result;
    }
    MainThreadCalls& calls_;
};

struct WorkerSeams {
    explicit WorkerSeams(MainThreadCalls& calls) : cursor(calls), dialogs(calls), ui(calls) {
        Cursor::installForThread(&cursor);
        Dialogs::installForThread(&dialogs);
        BrokerUi::installForThread(&ui);
    }
    ~WorkerSeams() {
        // Gives back this worker's share of the hourglass count if it ends while still showing
        // one; otherwise the count would never return to 0.
        cursor.restoreDefault();
        BrokerUi::installForThread(nullptr);
        Dialogs::installForThread(nullptr);
        Cursor::installForThread(nullptr);
    }
    WorkerCursor cursor;
    WorkerDialogs dialogs;
    WorkerBrokerUi ui;
};

// One set for each worker thread; a second install on the same thread keeps the first set and its
// MainThreadCalls.
thread_local std::unique_ptr<WorkerSeams> workerSeams;

} // namespace

MainThreadCalls::MainThreadCalls(QObject* parent) : QObject(parent) {}

MainThreadCalls::~MainThreadCalls() {
    // Qt drops the undelivered wake-up events of a destroyed object, so jobs still queued are run
    // here.
    runWaiting();
}

void MainThreadCalls::installWorkerSeams(MainThreadCalls& calls) {
    if (!workerSeams)
        workerSeams = std::make_unique<WorkerSeams>(calls);
}

void MainThreadCalls::removeWorkerSeams() {
    workerSeams.reset();
}

void MainThreadCalls::call(const std::function<void()>& job) {
    // Queueing here would block the window's thread on a job that only it can run.
    if (QThread::currentThread() == thread()) {
        job();
        return;
    }
    auto waiting = std::make_shared<Job>(job, true);
    std::unique_lock lock(mutex_);
    jobs_.push_back(waiting);
    QCoreApplication::postEvent(this, new QEvent(kWakeUp));
    // done_ is shared by all waiting workers, so each wakes for the others' jobs too and must
    // check its own.
    done_.wait(lock, [&] { return waiting->done; });
    if (waiting->failure)
        std::rethrow_exception(waiting->failure);
}

void MainThreadCalls::post(std::function<void()> job) {
    const std::lock_guard lock(mutex_);
    jobs_.push_back(std::make_shared<Job>(std::move(job)));
    QCoreApplication::postEvent(this, new QEvent(kWakeUp));
}

// Empties the whole queue, so one wake-up can serve several jobs and a later one may find nothing
// to do.
void MainThreadCalls::runWaiting() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            const std::lock_guard lock(mutex_);
            if (jobs_.empty())
                return;
            // Taken out before it runs, so that a job which runs an event loop can re-enter this
            // function without being started twice. The lock is released first because a job may
            // itself post more work.
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::exception_ptr failure;
        try {
            job->run();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            // Set under the lock, so that a worker between its check and its wait cannot miss the
            // notification, and together with failure, which it reads next.
            job->done = true;
            job->failure = failure;
        }
        done_.notify_all();
    }
}

bool MainThreadCalls::event(QEvent* event) {
    if (event->type() != kWakeUp)
        return QObject::event(event);
    runWaiting();
    return true;
}
