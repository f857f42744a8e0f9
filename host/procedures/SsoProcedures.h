#pragma once
// The host's side of single sign-on: the sign-on set-up asking for it, sign-on with a proxy's
// token ("ZNES SIGNON SETUP", "ZNES GET SIGNON DETAILS"), the mapping of an operating-system
// account to the user who has just signed on with typed codes ("ZNES TOKEN"), and the proxy's
// own question whether an account is mapped ("ZNES PROXY MAPPING"), which only a request signed
// with the shared key may ask. Tokens are checked with the key, for this host, for their age and
// for being used once; the log never shows one.
#include "HostServer.h"
#include "HostSession.h"
#include "RequestLog.h"
#include "SeedData.h"
#include "SignOnProcedures.h"
#include "SsoStore.h"
#include "SsoToken.h"
#include "WireConstants.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

namespace tarvikhost {

class SsoProcedures {
public:
    // proxies: the computers that run an authentication proxy, in the order to try.
    // isThisHost tells whether an address and port name this host.
    SsoProcedures(const SeedData& seed, SsoStore& store, SessionTable& sessions, RequestLog& log,
                  QByteArray key, std::vector<std::string> proxies,
                  std::function<bool(const std::string&, int)> isThisHost, Clock clock = {});

    // Every procedure, "ZNS SIGNON SETUP" included: it answers as setup does and asks for single
    // sign-on (line 5 "-1", the proxies from line 6 on) while the caller is not signed on.
    std::vector<Procedure> procedures(ProcedureHandler setup);

    HostReply tokenSignOn(const HostCall& call);
    HostReply signOnDetails(const HostCall& call);
    HostReply mapAccount(const HostCall& call);
    HostReply proxyMapping(const HostCall& call);

private:
    HostReply signonSetup(const HostCall& call, const ProcedureHandler& setup);
    // Checks the first parameter as a token of the kind; reason is empty when it may be used.
    sso::TokenCheck checkToken(const HostCall& call, sso::TokenKind kind);

    const SeedData& seed_;
    SsoStore& store_;
    SessionTable& sessions_;
    RequestLog& log_;
    QByteArray key_;
    std::vector<std::string> proxies_;
    std::function<bool(const std::string&, int)> isThisHost_;
    Clock clock_;
};

} // namespace tarvikhost
