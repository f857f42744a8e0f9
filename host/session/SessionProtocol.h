#pragma once
// One connection through the protocol: the connect message and the call-back, then the session's
// requests until the goodbye, a failure or a time limit. What the session finds and does is
// reported to SessionEvents; faults come from the injector.
#include "ConnectionAdmission.h"
#include "FaultInjector.h"
#include "HostServer.h"
#include "HostSocket.h"

#include <cstdint>
#include <string>

namespace tarvikhost {

class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    virtual void received(const std::string& raw) = 0; // every whole message, "{KQM}" included
    // A new session's id, counted open; its place until it is closed or never opens.
    virtual std::uint64_t sessionOpening(ConnectionAdmission::Place& place) = 0;
    virtual void sessionNeverOpened(std::uint64_t id) = 0; // its call-back failed
    virtual void sessionClosed(std::uint64_t id) = 0;
    virtual void goodbyeReceived() = 0;
    virtual HostReply handle(const HostCall& call) = 0;
    // A call answered by a fault in place of a procedure.
    virtual void faulted(const HostCall& call, const HostReply& reply) = 0;
};

class SessionProtocol {
public:
    SessionProtocol(SessionEvents& events, FaultInjector& faults) : events_(events), faults_(faults) {}

    // Serves a connection just accepted until it ends; place is given back then.
    void serve(HostSocket first, ConnectionAdmission::Place place, const ServerLimits& limits,
               const StopSignal& stop);

private:
    void serveSession(HostSocket socket, std::uint64_t id, ConnectionAdmission::Place& place,
                      const ServerLimits& limits, const StopSignal& stop);

    SessionEvents& events_;
    FaultInjector& faults_;
};

} // namespace tarvikhost
