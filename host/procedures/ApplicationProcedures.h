#pragma once
// The wait-list application's procedures: the five lookups behind the import tool's pick lists
// and the import of one record. They are served only inside an application context that allows
// them (see ProcedureAccess::Context).
#include "HostServer.h"
#include "HostSession.h"
#include "HostStore.h"
#include "RequestLog.h"
#include "SeedData.h"

#include <vector>

namespace tarvikhost {

class ApplicationProcedures {
public:
    ApplicationProcedures(const SeedData& seed, HostStore& store, SessionTable& sessions, RequestLog& log);

    std::vector<Procedure> procedures();

    HostReply institutions(const HostCall& call);
    HostReply modifiers(int waitListType);
    HostReply importRecord(const HostCall& call);

private:
    const SeedData& seed_;
    HostStore& store_;
    SessionTable& sessions_;
    RequestLog& log_;
};

} // namespace tarvikhost
