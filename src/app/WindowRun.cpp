#include "WindowRun.h"

#include "FurtherSessions.h"
#include "MainThreadCalls.h"
#include "RunJournal.h"
#include "UnitFrmMain.h"

void WindowRun::TableOnWindowThread::hold(const std::function<void()>& step) {
    calls_.call(step);
}

WindowRun::WindowRun(Setup setup, std::function<void(std::exception_ptr)> ended)
    : calls_(setup.calls), lock_(setup.calls),
      sessions_(std::make_unique<FurtherSessions>(setup.broker, setup.sessions, kWaitListContext,
                                                  std::move(setup.accessCode), std::move(setup.verifyCode))),
      listener_(setup.listener), journal_(setup.journal), run_(setup.table), ended_(std::move(ended)) {
    MainThreadCalls& calls = calls_;
    sessions_->threadStarted = [&calls] { MainThreadCalls::installWorkerSeams(calls); };
    sessions_->threadEnded = [] { MainThreadCalls::removeWorkerSeams(); };
}

WindowRun::~WindowRun() {
    *alive_ = false;
    if (!thread_)
        return;
    run_.requestStop();
    while (!thread_->wait(10))
        calls_.runWaiting();
}

void WindowRun::start() {
    thread_.reset(QThread::create([this, alive = alive_] {
        MainThreadCalls::installWorkerSeams(calls_);
        std::exception_ptr failure;
        try {
            run_.run(*sessions_, listener_, journal_, &lock_);
        } catch (...) {
            failure = std::current_exception();
        }
        MainThreadCalls::removeWorkerSeams();
        calls_.post([this, alive, failure] {
            if (*alive)
                ended_(failure);
        });
    }));
    thread_->start();
}

void WindowRun::requestStop() {
    run_.requestStop();
}
