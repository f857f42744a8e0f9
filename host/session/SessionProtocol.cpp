#include "SessionProtocol.h"

#include "ReplyEncoder.h"
#include "RequestDecoder.h"
#include "WireConstants.h"

#include <algorithm>
#include <optional>

namespace tarvikhost {

namespace {

constexpr auto kCallbackTimeout = std::chrono::seconds(5);

using SteadyClock = std::chrono::steady_clock;

// Reads one whole message by the deadline; raw receives its bytes, "{KQM}" included, body what
// the total covers.
bool readMessage(HostSocket& socket, std::string& raw, std::string& body, const Deadline& deadline) {
    raw.clear();
    if (!socket.readExact(sizeof kMessagePrefix - 1, raw, deadline) || raw != kMessagePrefix)
        return false;
    if (!socket.readExact(5, raw, deadline))
        return false;
    const auto total = decodeTotal(raw.substr(raw.size() - 5));
    if (!total || !socket.readExact(*total, raw, deadline))
        return false;
    body = raw.substr(raw.size() - *total);
    return true;
}

// A limit of the settings: 0 is none.
Deadline limit(std::chrono::milliseconds span) {
    return span.count() > 0 ? Deadline::steadyAfter(span) : Deadline::never();
}

// The wait for the next request: the idle limit once signed on. Before, the time left to sign
// on, however many requests (keep-alives included) the session has sent, and not the idle limit:
// a person at the sign-on window sends nothing while answering the phone. The first request comes
// within the connect time, so that a connection silent after the call-back holds its handshake
// place only briefly.
Deadline nextRequestDeadline(const ServerLimits& limits, bool signedOn, bool first,
                             SteadyClock::time_point signOnBy) {
    if (signedOn)
        return limit(limits.idleTimeout);
    auto span = std::chrono::ceil<std::chrono::milliseconds>(signOnBy - SteadyClock::now());
    if (first && limits.connectTimeout.count() > 0)
        span = std::min(span, limits.connectTimeout);
    return Deadline::steadyAfter(std::max(span, std::chrono::milliseconds(0)));
}

// A call that a fault answers without the procedure, as the client will see it.
std::optional<HostReply> faultReply(const ReplyFault& fault) {
    if (fault.kind == ReplyFault::Kind::Refuse)
        return HostReply::refused(fault.text);
    if (fault.kind == ReplyFault::Kind::MError)
        return HostReply::mError(fault.text);
    return std::nullopt;
}

} // namespace

void SessionProtocol::serve(HostSocket first, ConnectionAdmission::Place place, const ServerLimits& limits,
                            const StopSignal& stop) {
    const Deadline deadline = limit(limits.connectTimeout);
    std::string raw, body;
    if (!readMessage(first, raw, body, deadline))
        return;
    events_.received(raw);
    const auto message = decodeMessage(body);
    if (!message || message->kind != DecodedMessage::Kind::Connect)
        return;

    const ConnectFault fault = faults_.connectFault();
    switch (fault.kind) {
    case ConnectFault::Kind::ConnectionLost:
        first.writeAll(encodeReply(HostReply::value(kConnectRefused)), deadline);
        return;
    case ConnectFault::Kind::OtherText:
        first.writeAll(encodeReply(HostReply::value(fault.text)), deadline);
        return;
    case ConnectFault::Kind::NoCallback:
        first.writeAll(encodeReply(HostReply::value(kConnectAccepted)), deadline);
        return;
    case ConnectFault::Kind::None:
        break;
    }

    const std::string peer = first.peerAddress();
    if (peer.empty() || !first.writeAll(encodeReply(HostReply::value(kConnectAccepted)), deadline))
        return;
    first.close();

    // Counted before the call-back completes, so that a client whose accept has returned
    // always finds its connection counted.
    const std::uint64_t id = events_.sessionOpening(place);
    HostSocket callback =
        HostSocket::connectTo(peer, message->port, stop, &place.evicted(), kCallbackTimeout);
    if (!callback.valid()) {
        events_.sessionNeverOpened(id);
        return;
    }
    serveSession(std::move(callback), id, place, limits, stop);
}

void SessionProtocol::serveSession(HostSocket socket, std::uint64_t id, ConnectionAdmission::Place& place,
                                   const ServerLimits& limits, const StopSignal& stop) {
    const SteadyClock::time_point signOnBy = SteadyClock::now() + limits.signOnTimeout;
    const auto handle = [this](const HostCall& call) { return events_.handle(call); };
    std::string raw, body;
    for (bool first = true;; first = false) {
        if (!readMessage(socket, raw, body, nextRequestDeadline(limits, place.isSession(), first, signOnBy)))
            break;
        events_.received(raw);
        auto message = decodeMessage(body);
        if (!message || message->kind == DecodedMessage::Kind::Connect)
            break;
        if (message->kind == DecodedMessage::Kind::Goodbye) {
            events_.goodbyeReceived();
            HostCall goodbye;
            goodbye.connectionId = id;
            goodbye.procedure = kGoodbyeText;
            const ReplyFault fault = faults_.takeFault(id, goodbye.procedure);
            // The session is over once the goodbye has arrived: account for it before the
            // reply, so that a client that has read the reply sees the connection gone.
            events_.sessionClosed(id);
            faults_.answer(socket, goodbye, fault, handle, stop);
            return;
        }
        message->call.connectionId = id;
        const ReplyFault fault = faults_.takeFault(id, message->call.procedure);
        if (const auto reply = faultReply(fault))
            events_.faulted(message->call, *reply);
        place.setServing(true);
        const bool answered = faults_.answer(socket, message->call, fault, handle, stop);
        place.setServing(false);
        if (!answered)
            break;
    }
    events_.sessionClosed(id);
}

} // namespace tarvikhost
