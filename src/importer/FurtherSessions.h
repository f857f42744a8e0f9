#pragma once
// The further sessions of a run over several sessions: brokers of their own for the user that
// the first broker signed on, each made, signed on silently with the user's codes and put in the
// first's application context in its worker's thread, and let go of (goodbye) there. The codes
// are held only as long as the run: they are wiped when the sessions go.
#include "ImportRun.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FurtherSessions : public ImportSessions {
public:
    // Takes the first broker's server, port, call time limit and division now.
    FurtherSessions(TRPCBroker& first, int wanted, std::string context, std::string accessCode,
                    std::string verifyCode);
    ~FurtherSessions() override;
    FurtherSessions(const FurtherSessions&) = delete;
    FurtherSessions& operator=(const FurtherSessions&) = delete;

    TRPCBroker& first() override { return first_; }
    int wanted() const override { return wanted_; }
    // A session the host let in and then refused to sign on is not tried again; one that could not
    // get through the door (refused, reset, timed out) may be.
    TRPCBroker* open(int session, QString& why, bool& turnedAway) override;
    void close(int session) override;

    // Run in a further session's thread before its broker is made and after it is gone: where a
    // window puts in place what that thread's broker shows.
    std::function<void()> threadStarted;
    std::function<void()> threadEnded;

private:
    TRPCBroker& first_;
    int wanted_;
    std::string context_;
    std::string server_;
    int port_;
    int callTimeLimit_;
    std::string division_;
    std::string accessCode_;
    std::string verifyCode_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<TRPCBroker>> brokers_;
};
