#pragma once
// The procedures the broker calls on its own ("KQM ..."): opening an application context,
// the host's time-out for the keep-alive, and the keep-alive itself.
#include "HostServer.h"
#include "HostSession.h"
#include "RequestLog.h"
#include "SeedData.h"

#include <vector>

namespace tarvikhost {

class BrokerProcedures {
public:
    BrokerProcedures(const SeedData& seed, SessionTable& sessions, RequestLog& log);

    std::vector<Procedure> procedures();

    HostReply createContext(const HostCall& call);
    HostReply brokerInfo(const HostCall& call);
    HostReply imHere(const HostCall& call);

private:
    const SeedData& seed_;
    SessionTable& sessions_;
    RequestLog& log_;
};

} // namespace tarvikhost
