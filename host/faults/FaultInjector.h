#pragma once
// The faults a test injects into the host's replies and connect answers, and how a fault shapes
// the answer to one call.
#include "HostServer.h"
#include "HostSocket.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace tarvikhost {

class FaultInjector {
public:
    void setProcedureFault(const std::string& procedure, ReplyFault fault);
    void setConnectionFault(std::uint64_t connectionId, ReplyFault fault);
    void setConnectFault(ConnectFault fault);
    void clear();
    void releaseHeldReplies();
    int heldReplies() const;

    ConnectFault connectFault() const;
    // The fault for this call, the connection's before the procedure's; counts it as used.
    ReplyFault takeFault(std::uint64_t connectionId, const std::string& procedure);
    void forgetConnection(std::uint64_t connectionId);

    // Answers one call as its fault (None for most) says, with handle making the reply; false
    // when the connection is to end.
    bool answer(HostSocket& socket, const HostCall& call, const ReplyFault& fault,
                const std::function<HostReply(const HostCall&)>& handle, const StopSignal& stop);

private:
    bool waitForRelease(const StopSignal& stop); // false when the server stops first

    mutable std::mutex mutex_;
    std::map<std::string, ReplyFault> procedureFaults_;
    std::map<std::uint64_t, ReplyFault> connectionFaults_;
    ConnectFault connectFault_;
    bool holdReleased_ = false;
    int held_ = 0;
};

} // namespace tarvikhost
