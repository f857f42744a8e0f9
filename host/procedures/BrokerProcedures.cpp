/*
 * Opens application contexts and answers the broker's time-out and keep-alive calls.
 * createContext() is the one that changes anything: it writes the granted name into the
 * connection's session in the shared table, while the other two return fixed or seeded lines.
 * procedures() hands out lambdas that capture this, so the object must outlive them.
 */
#include "BrokerProcedures.h"

#include "EncryptedParam.h"
#include "WireConstants.h"

#include <algorithm>

namespace tarvikhost {

BrokerProcedures::BrokerProcedures(const SeedData& seed, SessionTable& sessions, RequestLog& log)
    : seed_(seed), sessions_(sessions), log_(log) {}

std::vector<Procedure> BrokerProcedures::procedures() {
    return {
        {kCreateContextProcedure, ProcedureAccess::Open,
         [this](const HostCall& call) { return createContext(call); }},
        {kBrokerInfoProcedure, ProcedureAccess::Open,
         [this](const HostCall& call) { return brokerInfo(call); }},
        {kKeepAliveProcedure, ProcedureAccess::Open, [this](const HostCall& call) { return imHere(call); }},
    };
}

// "1" only for a signed-on user whom the seed allows the context; the broker asks for the empty
// name during every connect, which is simply "0". A refused context leaves the open one as it is.
HostReply BrokerProcedures::createContext(const HostCall& call) {
    // A text that cannot be decrypted becomes the empty name and gets the same "0", without a log
    // line.
    const std::string name =
        decryptParam(call.params.empty() ? std::string() : call.params[0].value).value_or("");
    if (name.empty())
        return HostReply::value("0");
    Session session = sessions_.get(call.connectionId);
    const SeedUser* user = seed_.userByNumber(session.userNumber);
    // user is tested before it is dereferenced, and the name must be both defined in the seed and
    // on the user's own list.
    const bool allowed =
        session.state == SignOnState::SignedOn && user && seed_.contexts.count(name) != 0 &&
        std::find(user->contexts.begin(), user->contexts.end(), name) != user->contexts.end();
    if (!allowed) {
        log_.note(call.connectionId, "context", name, "not allowed");
        return HostReply::value("0");
    }
    // The session is a copy, changed in one field and put back, so the sign-on state and the
    // division are kept.
    session.context = name;
    sessions_.put(call.connectionId, session);
    log_.note(call.connectionId, "context", name, "opened for user " + session.userNumber);
    return HostReply::value("1");
}

HostReply BrokerProcedures::brokerInfo(const HostCall&) {
    return HostReply::lines({std::to_string(seed_.settings.timeoutSeconds)});
}

HostReply BrokerProcedures::imHere(const HostCall&) {
    return HostReply::lines({"1"});
}

} // namespace tarvikhost
