/*
 * Runs the document's import in a thread that start() creates and brings its outcome back to the
 * owner. Table steps pass from the run through hold() to the shared call queue, and the end is
 * posted there with the exception caught, or null when none was thrown. The destructor stops a run
 * still going and joins its thread.
 */
#include "WindowRun.h"

#include "FurtherSessions.h"
#include "ImportDocument.h"
#include "MainThreadCalls.h"
#include "UnitFrmMain.h"

void WindowRun::TableOnWindowThread::hold(const std::function<void()>& step) {
    calls_.call(step);
}

WindowRun::WindowRun(Setup setup, std::function<void(std::exception_ptr)> ended)
    : calls_(setup.calls), lock_(setup.calls),
      sessions_(std::make_unique<FurtherSessions>(setup.broker, setup.sessions, kWaitListContext,
                                                  std::move(setup.accessCode), std::move(setup.verifyCode))),
      document_(setup.document), listener_(setup.listener), ended_(std::move(ended)) {
    MainThreadCalls& calls = calls_;
    sessions_->threadStarted = [&calls] { MainThreadCalls::installWorkerSeams(calls); };
    sessions_->threadEnded = [] { MainThreadCalls::removeWorkerSeams(); };
}

WindowRun::~WindowRun() {
    *alive_ = false;
    if (!thread_)
        return;
    // Asked again while waiting: the run may not have begun when first asked.
    while (!thread_->wait(10)) {
        document_.requestStop();
        // The run may be blocked in hold() until its step is executed here, so waiting without
        // running these calls could last forever.
        calls_.runWaiting();
    }
}

void WindowRun::start() {
    thread_.reset(QThread::create([this, alive = alive_] {
        MainThreadCalls::installWorkerSeams(calls_);
        std::exception_ptr failure;
        try {
            document_.run(*sessions_, listener_, &lock_);
        } catch (...) {
            failure = std::current_exception();
        }
        MainThreadCalls::removeWorkerSeams();
        // alive is captured by value: this call may be taken from the queue after the destructor,
        // when reading a member would touch freed memory.
        calls_.post([this, alive, failure] {
            if (*alive)
                ended_(failure);
        });
    }));
    thread_->start();
}

void WindowRun::requestStop() {
    document_.requestStop();
}
