/*
 * Makes the host misbehave on request, for trying out how clients cope. Faults are set per
 * connection or per procedure; takeFault picks the one for a call and uses up one of its times,
 * and answer then carries it out on the socket. One mutex guards the fault tables, the connect
 * fault and the state of held replies, and it is never kept while waiting or writing.
 */
#include "FaultInjector.h"

#include "ReplyEncoder.h"

namespace tarvikhost {

void FaultInjector::setProcedureFault(const std::string& procedure, ReplyFault fault) {
    std::lock_guard lock(mutex_);
    // One flag serves all holds, so setting a new one closes the gate again after an earlier
    // release.
    if (fault.kind == ReplyFault::Kind::Hold)
        holdReleased_ = false;
    if (fault.kind == ReplyFault::Kind::None || fault.times == 0)
        procedureFaults_.erase(procedure);
    else
        procedureFaults_[procedure] = std::move(fault);
}

void FaultInjector::setConnectionFault(std::uint64_t connectionId, ReplyFault fault) {
    std::lock_guard lock(mutex_);
    if (fault.kind == ReplyFault::Kind::Hold)
        holdReleased_ = false;
    if (fault.kind == ReplyFault::Kind::None || fault.times == 0)
        connectionFaults_.erase(connectionId);
    else
        connectionFaults_[connectionId] = std::move(fault);
}

void FaultInjector::setConnectFault(ConnectFault fault) {
    std::lock_guard lock(mutex_);
    connectFault_ = std::move(fault);
}

// Touches only the settings: replies already being held go on waiting until they are released or
// the host stops.
void FaultInjector::clear() {
    std::lock_guard lock(mutex_);
    procedureFaults_.clear();
    connectionFaults_.clear();
    connectFault_ = ConnectFault{};
}

void FaultInjector::releaseHeldReplies() {
    std::lock_guard lock(mutex_);
    holdReleased_ = true;
}

int FaultInjector::heldReplies() const {
    std::lock_guard lock(mutex_);
    return held_;
}

ConnectFault FaultInjector::connectFault() const {
    std::lock_guard lock(mutex_);
    return connectFault_;
}

ReplyFault FaultInjector::takeFault(std::uint64_t connectionId, const std::string& procedure) {
    std::lock_guard lock(mutex_);
    const auto consume = [](auto& table, const auto& key) {
        const auto it = table.find(key);
        if (it == table.end())
            return ReplyFault{};
        // Copied before the count goes down, because the entry may be erased on the next step.
        // With times at 2 the second call erases it; a negative count is never used up.
        ReplyFault fault = it->second;
        if (it->second.times > 0 && --it->second.times == 0)
            table.erase(it);
        return fault;
    };
    // The connection's fault goes first, and the procedure's fault then keeps its full count for a
    // later call.
    ReplyFault fault = consume(connectionFaults_, connectionId);
    if (fault.kind == ReplyFault::Kind::None)
        fault = consume(procedureFaults_, procedure);
    return fault;
}

void FaultInjector::forgetConnection(std::uint64_t connectionId) {
    std::lock_guard lock(mutex_);
    connectionFaults_.erase(connectionId);
}

// True means the whole answer was written and the connection can go on; false means it was cut,
// stopped or failed.
bool FaultInjector::answer(HostSocket& socket, const HostCall& call, const ReplyFault& fault,
                           const std::function<HostReply(const HostCall&)>& handle, const StopSignal& stop) {
    switch (fault.kind) {
    case ReplyFault::Kind::None:
        return socket.writeAll(encodeReply(handle(call)));
    case ReplyFault::Kind::Delay:
        if (stop.wait(Deadline::steadyAfter(fault.delay)))
            return false;
        return socket.writeAll(encodeReply(handle(call)));
    case ReplyFault::Kind::Hold:
        if (!waitForRelease(stop))
            return false;
        return socket.writeAll(encodeReply(handle(call)));
    case ReplyFault::Kind::Refuse:
        // The procedure does not run for this fault or the next, so the call leaves no effects
        // behind.
        return socket.writeAll(encodeReply(HostReply::refused(fault.text)));
    case ReplyFault::Kind::MError:
        return socket.writeAll(encodeReply(HostReply::mError(fault.text)));
    case ReplyFault::Kind::CloseMidReply: {
        // The procedure runs in full, so its changes stay even though the client never gets the
        // whole reply.
        const HostReply reply = handle(call);
        const std::string bytes = encodeReply(reply);
        // Counts on the encoded reply ending in the text plus one final byte. With 103 bytes and a
        // text of 100, 2 bytes precede the text and 52 are sent; with an empty text only the final
        // byte is missing.
        const std::size_t packets = bytes.size() - reply.text.size() - 1;
        socket.writeAll(bytes.substr(0, packets + reply.text.size() / 2));
        socket.close();
        return false;
    }
    case ReplyFault::Kind::Reset:
        socket.reset();
        return false;
    case ReplyFault::Kind::Chunked: {
        const std::string bytes = encodeReply(handle(call));
        const std::size_t step = fault.chunkSize > 0 ? fault.chunkSize : 1;
        // Ten bytes in steps of 4 go out as 4, 4 and 2, with a pause before each piece but the
        // first. A chunk size of 0 was raised to 1 above, or the loop would never advance.
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            if (at > 0 && stop.wait(Deadline::steadyAfter(fault.delay)))
                return false;
            if (!socket.writeAll(bytes.substr(at, step)))
                return false;
        }
        return true;
    }
    }
    return false;
}

bool FaultInjector::waitForRelease(const StopSignal& stop) {
    // Takes the mutex itself, so it must be called without holding it.
    const auto isReleased = [this] {
        std::lock_guard lock(mutex_);
        return holdReleased_;
    };
    {
        std::lock_guard lock(mutex_);
        // Counted before the first check, so that heldReplies() shows the call as soon as it
        // waits. Both ways out of the loop reach the matching decrement.
        ++held_;
    }
    bool released = isReleased();
    while (!released && !stop.wait(Deadline::steadyAfter(std::chrono::milliseconds(5))))
        released = isReleased();
    std::lock_guard lock(mutex_);
    --held_;
    return released;
}

} // namespace tarvikhost
