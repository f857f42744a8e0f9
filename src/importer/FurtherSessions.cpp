/*
 * Opens and closes the extra broker connections that worker threads use beside the first one. The
 * constructor copies what a sign-on needs; open() then builds a broker, signs on, sets the context
 * and stores the broker in its session's slot, and close() takes it out again. The slots are
 * shared between the threads and guarded by the mutex, while the slow host calls run outside it.
 */
#include "FurtherSessions.h"

#include "Rpcberr.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

#include <algorithm>
#include <exception>

FurtherSessions::FurtherSessions(TRPCBroker& first, int wanted, std::string context, std::string accessCode,
                                 std::string verifyCode)
    : first_(first), wanted_(std::max(1, wanted)), context_(std::move(context)), server_(first.Server()),
      port_(first.ListenerPort), callTimeLimit_(first.CallTimeLimit()),
      division_(first.LogIn().Division.empty() ? first.User().Division : first.LogIn().Division),
      accessCode_(std::move(accessCode)), verifyCode_(std::move(verifyCode)),
      brokers_(static_cast<std::size_t>(wanted_)) {}

FurtherSessions::~FurtherSessions() {
    WipeSecret(accessCode_);
    WipeSecret(verifyCode_);
}

TRPCBroker* FurtherSessions::open(int session, QString& why, bool& turnedAway) {
    if (threadStarted)
        threadStarted();
    turnedAway = false;
    auto broker = std::make_unique<TRPCBroker>();
    broker->setServer(server_);
    broker->ListenerPort = port_;
    broker->setCallTimeLimit(callTimeLimit_);
    broker->KernelLogIn = false;
    TTorvoLogin& login = broker->LogIn();
    login.Mode = lmAVCodes;
    login.AccessCode = accessCode_;
    login.VerifyCode = verifyCode_;
    login.Division = division_;
    // Copies the text out of the broker while it still exists, since returning from open()
    // destroys it. A LastError that is not empty wins over the exception's own text.
    const auto failed = [&](const std::exception& error) {
        why = fromHostText(broker->LastError.empty() ? std::string(error.what()) : broker->LastError);
        return nullptr;
    };
    try {
        broker->setConnected(true);
    } catch (const EBrokerError& error) {
        WipeSecret(login.AccessCode);
        WipeSecret(login.VerifyCode);
        // True for every broker error but kSignOnNotCompleted; that code, other exceptions and a
        // refused context leave it false.
        turnedAway = error.Code != kSignOnNotCompleted;
        return failed(error);
    } catch (const std::exception& error) {
        WipeSecret(login.AccessCode);
        WipeSecret(login.VerifyCode);
        return failed(error);
    }
    // The broker lives as long as its session, so its copies of the codes go once the sign-on is
    // over; the members stay for the next open().
    WipeSecret(login.AccessCode);
    WipeSecret(login.VerifyCode);
    try {
        if (!broker->CreateContext(context_)) {
            why = QStringLiteral("the host refused the application context '%1'")
                      .arg(QString::fromStdString(context_));
            return nullptr;
        }
    } catch (const std::exception& error) {
        return failed(error);
    }
    // session is the slot's index, from 0 to wanted_ - 1: the vector gets its size in the
    // constructor and does not grow.
    const std::lock_guard lock(mutex_);
    brokers_[static_cast<std::size_t>(session)] = std::move(broker);
    return brokers_[static_cast<std::size_t>(session)].get();
}

void FurtherSessions::close(int session) {
    std::unique_ptr<TRPCBroker> broker;
    {
        // Only the move needs the lock. A session that never opened has an empty slot: nothing is
        // destroyed then, but threadEnded still runs.
        const std::lock_guard lock(mutex_);
        broker = std::move(brokers_[static_cast<std::size_t>(session)]);
    }
    broker.reset(); // the goodbye, in this thread, in parallel with the other sessions'
    if (threadEnded)
        threadEnded();
}
