#pragma once
// The simulated host put together: seed data, store, sessions and every procedure, served by a
// HostServer under the access rule of each procedure and logged call by call.
//   SimulatedHost host(seedFile, dbFile);
//   host.server().listen("127.0.0.1", 0);
#include "ApplicationProcedures.h"
#include "BrokerProcedures.h"
#include "HostServer.h"
#include "HostSession.h"
#include "HostStore.h"
#include "RequestLog.h"
#include "SeedData.h"
#include "SignOnProcedures.h"
#include "SsoProcedures.h"
#include "SsoStore.h"

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace tarvikhost {

// How long a session has at least to sign on from the call-back (the host's time-out when that
// is longer): a person at the sign-on window, which opens on the connection, may answer the
// phone first. Clients that never sign on are kept in check by the handshake places, which a
// newcomer always gets, not by this time.
constexpr std::chrono::seconds kSignOnTimeout{300};

class SimulatedHost {
public:
    // Throws SeedDataError or HostStoreError when the seed or the database cannot be used.
    // The request log goes to log when given.
    SimulatedHost(const std::string& seedFile, const std::string& dbFile, std::ostream* log = nullptr,
                  Clock clock = {});
    ~SimulatedHost();
    SimulatedHost(const SimulatedHost&) = delete;
    SimulatedHost& operator=(const SimulatedHost&) = delete;

    HostServer& server() { return server_; }
    const SeedData& seed() const { return seed_; }
    HostStore& store() { return store_; }

    // Asks for single sign-on through the proxy computers (the seed's when none are given) and
    // accepts tokens signed with key. Call before listen.
    void enableSingleSignOn(QByteArray key, std::vector<std::string> proxies = {});
    int sessionCount() const { return sessions_.size(); }

    // What the server runs for every call: the access check, the procedure, the log line.
    HostReply handle(const HostCall& call);
    void connectionClosed(std::uint64_t connectionId);

private:
    void add(std::vector<Procedure> procedures);

    SeedData seed_;
    RequestLog log_;
    HostStore store_;
    SessionTable sessions_;
    SignOnProcedures signOn_;
    BrokerProcedures broker_;
    ApplicationProcedures application_;
    std::string dbFile_;
    Clock clock_;
    std::unique_ptr<SsoStore> ssoStore_;
    std::unique_ptr<SsoProcedures> sso_;
    std::map<std::string, Procedure> procedures_;
    HostServer server_; // last: stopped first, before what its threads use goes away
};

} // namespace tarvikhost
