#pragma once
// Per-connection sign-on state and the access rule every procedure is served under. The host
// identifies a session by the protocol layer's connection id and forgets it when the
// connection closes.
#include "HostServer.h"
#include "SeedData.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tarvikhost {

enum class SignOnState {
    None,             // nothing accepted yet
    MustChangeVerify, // codes accepted, but the verify code has expired and must be changed first
    SignedOn,
};

struct Session {
    SignOnState state = SignOnState::None;
    std::string userNumber; // set from MustChangeVerify on
    std::string division;   // the division chosen on this connection, empty when none
    std::string context;    // the application context opened on this connection
    int failedHandles = 0;  // wrong application handles on this connection
};

// What a caller must have reached before a procedure is served.
enum class ProcedureAccess {
    Open,       // the set-up and sign-on procedures and the broker's own
    Identified, // codes accepted, also while the verify code must be changed
    SignedOn,
    Context, // signed on and an application context that allows the procedure opened
};

struct Procedure {
    std::string name;
    ProcedureAccess access;
    ProcedureHandler handler;
};

// The refusal text for a call the session may not make yet; empty when it may.
std::string accessRefusal(const Session& session, const Procedure& procedure, const SeedData& seed);

class SessionTable {
public:
    Session get(std::uint64_t connectionId) const; // a fresh session for an unknown connection
    void put(std::uint64_t connectionId, const Session& session);
    void forget(std::uint64_t connectionId);
    int size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, Session> sessions_;
};

} // namespace tarvikhost
