/*
 * Answers the single sign-on calls by turning a token into an account, the account into a user
 * number through the store, and that number into a session for the connection. The three calls
 * that take a token pass it through checkToken first, each with its own token kind. mapAccount
 * writes the mappings that tokenSignOn and proxyMapping read, so an account without a mapping
 * cannot sign on by token.
 */
#include "SsoProcedures.h"

#include <QDateTime>

#include <algorithm>

namespace tarvikhost {

namespace {

std::string firstParam(const HostCall& call) {
    return call.params.empty() ? std::string() : call.params[0].value;
}

// The lines of a reply text, which HostReply::lines joined with CR LF.
std::vector<std::string> replyLines(const std::string& text) {
    // The loop runs while start <= size, so an empty text gives one empty line and a trailing CR
    // LF gives a last empty one. For "a\r\nb" (size 4) start goes 0, 3, 6 and the lines are "a"
    // and "b".
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A used nonce is kept a little longer than a token lives, so no valid token can come back.
constexpr std::int64_t kNonceKeepSeconds = sso::kTokenLifetimeSeconds + 10;

} // namespace

SsoProcedures::SsoProcedures(const SeedData& seed, SsoStore& store, SessionTable& sessions, RequestLog& log,
                             QByteArray key, std::vector<std::string> proxies,
                             std::function<bool(const std::string&, int)> isThisHost, Clock clock)
    : seed_(seed), store_(store), sessions_(sessions), log_(log), key_(std::move(key)),
      proxies_(std::move(proxies)), isThisHost_(std::move(isThisHost)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentSecsSinceEpoch(); })) {}

// The handlers capture this, so the object must outlive the returned list; setup is copied into
// its handler.
std::vector<Procedure> SsoProcedures::procedures(ProcedureHandler setup) {
    auto bind = [this](HostReply (SsoProcedures::*method)(const HostCall&)) {
        return [this, method](const HostCall& call) { return (this->*method)(call); };
    };
    return {
        {kSignonSetupProcedure, ProcedureAccess::Open,
         [this, setup](const HostCall& call) { return signonSetup(call, setup); }},
        {kTokenSignonProcedure, ProcedureAccess::Open, bind(&SsoProcedures::tokenSignOn)},
        {kSignonDetailsProcedure, ProcedureAccess::Open, bind(&SsoProcedures::signOnDetails)},
        {kMapAccountProcedure, ProcedureAccess::SignedOn, bind(&SsoProcedures::mapAccount)},
        {kProxyMappingProcedure, ProcedureAccess::Open, bind(&SsoProcedures::proxyMapping)},
    };
}

HostReply SsoProcedures::signonSetup(const HostCall& call, const ProcedureHandler& setup) {
    const HostReply plain = setup(call);
    std::vector<std::string> lines = replyLines(plain.text);
    if (!plain.refusal.empty() || lines.size() < 6 || lines[5] == "1")
        return plain;
    lines[5] = "-1";
    lines.resize(6);
    lines.insert(lines.end(), proxies_.begin(), proxies_.end());
    return HostReply::lines(lines);
}

sso::TokenCheck SsoProcedures::checkToken(const HostCall& call, sso::TokenKind kind) {
    const std::int64_t now = clock_();
    sso::TokenCheck check = sso::checkToken(key_, firstParam(call), kind, isThisHost_, now);
    // The nonce is recorded only after the other checks have passed, so a refused token does not
    // use it up. From here on the token is spent, even if the calling procedure fails later; a
    // retry needs a new one.
    if (check.ok() && !store_.useNonce(check.claims.nonce, now, kNonceKeepSeconds))
        check.reason = "the token has been used before";
    if (!check.ok())
        log_.note(call.connectionId, "token refused: " + check.reason);
    return check;
}

HostReply SsoProcedures::tokenSignOn(const HostCall& call) {
    const sso::TokenCheck check = checkToken(call, sso::TokenKind::SignOn);
    if (!check.ok())
        return HostReply::refused("Single sign-on refused: " + check.reason + ".");
    const std::optional<std::string> userNumber = store_.mappedUser(check.claims.account);
    // A mapping may name a user number the seed data does not hold; that ends in the same refusal
    // as no mapping at all.
    const SeedUser* user = userNumber ? seed_.userByNumber(*userNumber) : nullptr;
    if (!user)
        return HostReply::refused("Single sign-on refused: the account is not mapped to a user.");
    // Replaces the connection's whole session, so nothing from an earlier sign-on on it carries
    // over.
    sessions_.put(call.connectionId, Session{SignOnState::SignedOn, user->userNumber, {}, {}});
    log_.note(call.connectionId, "user " + user->userNumber + " signed on with a token");
    return HostReply::lines({"1", "", user->userNumber});
}

HostReply SsoProcedures::signOnDetails(const HostCall& call) {
    const Session session = sessions_.get(call.connectionId);
    // A session that must still change its verify code also counts as not signed on here.
    if (session.state != SignOnState::SignedOn)
        return HostReply::lines({"0", "", "", "Not signed on"});
    return HostReply::lines({session.userNumber});
}

HostReply SsoProcedures::mapAccount(const HostCall& call) {
    const sso::TokenCheck check = checkToken(call, sso::TokenKind::Mapping);
    if (!check.ok())
        return HostReply::lines({"0", "The mapping was refused: " + check.reason + "."});
    // The user comes from the session and not from the call, so a caller can map an account only
    // to themselves. The state is not tested here, which is why procedures() lists this call as
    // SignedOn.
    const std::string userNumber = sessions_.get(call.connectionId).userNumber;
    if (!store_.mapAccount(check.claims.account, userNumber))
        return HostReply::lines({"0", "The mapping could not be stored."});
    log_.note(call.connectionId, "an account was mapped to user " + userNumber);
    return HostReply::lines({"1"});
}

HostReply SsoProcedures::proxyMapping(const HostCall& call) {
    const sso::TokenCheck check = checkToken(call, sso::TokenKind::Lookup);
    if (!check.ok())
        return HostReply::refused("Request refused: " + check.reason + ".");
    return HostReply::value(store_.mappedUser(check.claims.account) ? "1" : "0");
}

} // namespace tarvikhost
