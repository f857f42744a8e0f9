#pragma once
// The main window's import run (the document's), on threads of its own: the window's broker is the first
// session's worker in the run's thread, further sessions (signed on with the user's codes, held for the run
// only) in theirs. The run holds the table on the window's thread, through MainThreadCalls, so that
// the grid, the status bar and the listener are only ever touched there, and the window's thread
// never waits on the host.
#include "ImportRun.h"

#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <string>

class FurtherSessions;
class MainThreadCalls;
class ImportDocument;
class TRPCBroker;

class WindowRun {
public:
    struct Setup {
        TRPCBroker& broker;
        ImportDocument& document;
        ImportRunListener& listener;
        MainThreadCalls& calls;
        int sessions = 1;
        std::string accessCode; // for the further sessions; wiped when the run is gone
        std::string verifyCode;
    };
    // ended runs on the window's thread once the run is over (runFinished has been called), with
    // what the run threw; the run may then be destroyed.
    WindowRun(Setup setup, std::function<void(std::exception_ptr)> ended);
    // Stops the run when it still goes and waits for it, running what it hands over meanwhile.
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    void start();
    // Honoured after the calls under way.
    void requestStop();

private:
    class TableOnWindowThread : public ImportRunLock {
    public:
        explicit TableOnWindowThread(MainThreadCalls& calls) : calls_(calls) {}
        void hold(const std::function<void()>& step) override;

    private:
        MainThreadCalls& calls_;
    };

    MainThreadCalls& calls_;
    TableOnWindowThread lock_;
    std::unique_ptr<FurtherSessions> sessions_;
    ImportDocument& document_;
    ImportRunListener& listener_;
    std::function<void(std::exception_ptr)> ended_;
    std::unique_ptr<QThread> thread_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // read by the posted end
};
