/*
 * Joins the procedure groups into one table and routes every call through handle, which finds the
 * procedure, checks access, runs it and logs the result. The procedure groups share the session
 * table, so a sign-on made by one is seen by the access check for the others. The table is filled
 * in the constructor and by enableSingleSignOn and is read without a lock, so it must not change
 * once the server is listening.
 */
#include "SimulatedHost.h"

#include "WireConstants.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <algorithm>

namespace tarvikhost {

namespace {

bool isLocalAddress(const std::string& address) {
    const QHostAddress wanted(QString::fromStdString(address));
    // Text that is no IP address, such as a host name, parses to a null address and counts as not
    // local.
    return !wanted.isNull() && QNetworkInterface::allAddresses().contains(wanted);
}

} // namespace

SimulatedHost::SimulatedHost(const std::string& seedFile, const std::string& dbFile, std::ostream* log,
                             Clock clock)
    : seed_(loadSeedData(seedFile)), log_(log), store_(dbFile),
      signOn_(
          seed_, store_, sessions_, log_, [this] { return server_.port(); }, clock),
      broker_(seed_, sessions_, log_), application_(seed_, store_, sessions_, log_), dbFile_(dbFile),
      clock_(clock) {
    add(signOn_.procedures());
    add(broker_.procedures());
    add(application_.procedures());
    // The server gets handle and not the procedure's own handler, so no call can go round the
    // access check and the log.
    for (const auto& entry : procedures_)
        server_.setProcedure(entry.first, [this](const HostCall& call) { return handle(call); });
    server_.setUnknownProcedureHandler([this](const HostCall& call) { return handle(call); });
    server_.setConnectionClosedHandler(
        [this](std::uint64_t connectionId) { connectionClosed(connectionId); });
    // A session that sends nothing for the time-out the host announces is over: a client keeps
    // its connection alive well within it.
    ServerLimits limits = server_.limits();
    limits.idleTimeout = std::chrono::seconds(seed_.settings.timeoutSeconds);
    // The longer of the two wins: a time-out of 180 seconds gives 300 to sign on, one of 600 gives
    // 600.
    limits.signOnTimeout = std::max(kSignOnTimeout, std::chrono::seconds(seed_.settings.timeoutSeconds));
    server_.setLimits(limits);
    server_.setEvictionHandler([this](const std::string& gaveWay, const std::string& newcomer) {
        log_.handshakeGaveWay(gaveWay, newcomer);
    });
    server_.setFaultedCallHandler(
        [this](const HostCall& call, const HostReply& reply) { log_.call(call, reply); });
}

SimulatedHost::~SimulatedHost() {
    // Done in the body, while all members still exist, because the server's callbacks use the
    // sessions, the log and the procedures.
    server_.stop();
}

void SimulatedHost::enableSingleSignOn(QByteArray key, std::vector<std::string> proxies) {
    // The store comes first: the procedures built below keep working on it by reference.
    ssoStore_ = std::make_unique<SsoStore>(dbFile_);
    auto isThisHost = [this](const std::string& address, int port) {
        return port == server_.port() && isLocalAddress(address);
    };
    sso_ = std::make_unique<SsoProcedures>(seed_, *ssoStore_, sessions_, log_, std::move(key),
                                           proxies.empty() ? seed_.authProxies : std::move(proxies),
                                           isThisHost, clock_);
    // A copy, taken before the loop may replace the entry of the same name, so the new setup
    // procedure can still call the original one.
    const ProcedureHandler setup = procedures_.at(kSignonSetupProcedure).handler;
    for (Procedure& procedure : sso_->procedures(setup)) {
        server_.setProcedure(procedure.name, [this](const HostCall& call) { return handle(call); });
        // Assignment replaces an existing entry, whereas add keeps the first procedure registered
        // under a name.
        procedures_[procedure.name] = std::move(procedure);
    }
}

void SimulatedHost::add(std::vector<Procedure> procedures) {
    for (Procedure& procedure : procedures)
        procedures_.emplace(procedure.name, std::move(procedure));
}

HostReply SimulatedHost::handle(const HostCall& call) {
    HostReply reply;
    const auto it = procedures_.find(call.procedure);
    if (it == procedures_.end()) {
        reply = HostReply::refused("Remote Procedure '" + call.procedure + "' doesn't exist on the server.");
    } else {
        // The rule is checked against the session as it stands before the call; a refused call
        // never reaches its handler.
        const std::string refusal = accessRefusal(sessions_.get(call.connectionId), it->second, seed_);
        try {
            reply = refusal.empty() ? it->second.handler(call) : HostReply::refused(refusal);
        } catch (const std::exception& e) {
            // What an M host reports as an error in its own code, e.g. a database that fails.
            reply = HostReply::mError(e.what());
        }
    }
    // A session that signs on leaves its handshake place and its time to sign on behind.
    if (sessions_.get(call.connectionId).state == SignOnState::SignedOn)
        server_.markSignedOn(call.connectionId);
    log_.call(call, reply);
    return reply;
}

void SimulatedHost::connectionClosed(std::uint64_t connectionId) {
    sessions_.forget(connectionId);
    log_.note(connectionId, "connection closed");
}

} // namespace tarvikhost
