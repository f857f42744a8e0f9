#pragma once
// The host's sign-on procedures ("ZNS ..."): set-up, intro text, code validation with a limit
// on failed attempts, user details, divisions and the verify-code change.
#include "HostServer.h"
#include "HostSession.h"
#include "HostStore.h"
#include "RequestLog.h"
#include "SeedData.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvikhost {

using Clock = std::function<std::int64_t()>; // seconds since the epoch

class SignOnProcedures {
public:
    SignOnProcedures(const SeedData& seed, HostStore& store, SessionTable& sessions, RequestLog& log,
                     std::function<std::uint16_t()> listenerPort, Clock clock = {});

    std::vector<Procedure> procedures();

    HostReply signonSetup(const HostCall& call);
    HostReply introMessage(const HostCall& call);
    HostReply avCode(const HostCall& call);
    HostReply userInfo(const HostCall& call);
    HostReply divisionGet(const HostCall& call);
    HostReply divisionSet(const HostCall& call);
    HostReply changeVerifyCode(const HostCall& call);
    HostReply verifyCodeHelp(const HostCall& call);

    // The rules a new verify code must meet, as one line of text.
    std::string verifyCodeRules() const;

private:
    HostReply signOnWithCodes(const HostCall& call, const std::string& accessCode,
                              const std::string& verifyCode);
    HostReply signOnWithHandle(const HostCall& call, const std::string& handle);
    HostReply accept(const HostCall& call, const SeedUser& user);
    HostReply applyVerifyCodeChange(const HostCall& call, const SeedUser& user, const std::string& oldCode,
                                    const std::string& newCode, const std::string& confirmCode);
    // failedHandles: the connection's count of wrong handles from now on; -1 keeps it.
    HostReply refuse(const HostCall& call, bool forGood, const std::string& reason,
                     const std::string& logText, int failedHandles = -1);
    bool isCurrentVerifyCode(const SeedUser& user, const std::string& code) const;
    bool verifyExpired(const SeedUser& user) const;
    std::string newCodeProblem(const SeedUser& user, const std::string& code) const;
    const SeedUser* sessionUser(const HostCall& call) const;

    const SeedData& seed_;
    HostStore& store_;
    SessionTable& sessions_;
    RequestLog& log_;
    std::function<std::uint16_t()> listenerPort_;
    Clock clock_;
    // Sign-ons of one access code wait for each other here (codes share a lock by their hash).
    static constexpr std::size_t kAttemptLocks = 64;
    std::array<std::mutex, kAttemptLocks> attemptLocks_;
};

} // namespace tarvikhost
