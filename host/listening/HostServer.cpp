/*
 * Ties the accept thread, the connection workers and the public calls of the simulated host to one
 * shared state. A new connection goes through accepted, which asks for a place and hands socket,
 * place and limits to a worker. The session protocol on that worker reports back through the
 * SessionEvents overrides, and handle finds the procedure that answers a call. One mutex guards
 * the configuration and counters, while admission and faults lock for themselves. Handlers are
 * copied under the mutex and called after it is let go, so that they can use the server's other
 * methods without a deadlock.
 */
#include "HostServer.h"

#include "ConnectionAdmission.h"
#include "FaultInjector.h"
#include "HostSocket.h"
#include "ReplyEncoder.h"
#include "ServerThreads.h"
#include "SessionProtocol.h"
#include "WireConstants.h"

#include <map>
#include <mutex>

namespace tarvikhost {

namespace {

HostReply defaultUnknownProcedure(const HostCall& call) {
    return HostReply::refused("Remote procedure '" + call.procedure + "' is not registered.");
}

} // namespace

// The separator goes between lines, not after the last: "a" and "b" give "a", CR LF, "b". No lines
// and one empty line both give an empty text.
HostReply HostReply::lines(const std::vector<std::string>& lines) {
    HostReply reply;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            reply.text += "\r\n";
        reply.text += lines[i];
    }
    return reply;
}

HostReply HostReply::value(std::string text) {
    HostReply reply;
    reply.text = std::move(text);
    return reply;
}

// The reason must not be empty: a reply counts as refused by its refusal text alone.
HostReply HostReply::refused(std::string reason) {
    HostReply reply;
    reply.refusal = std::move(reason);
    return reply;
}

HostReply HostReply::mError(const std::string& text) {
    HostReply reply;
    reply.text = kHostErrorMark + text;
    return reply;
}

// The server's configuration and observations; the rooms below do the work: threads and the
// listener, admission to places, the session protocol, fault injection.
struct HostServer::Impl : SessionEvents {
    // Configuration and observations, guarded by mutex.
    mutable std::mutex mutex;
    std::map<std::string, ProcedureHandler> procedures;
    ProcedureHandler unknownProcedure = defaultUnknownProcedure;
    std::function<void(std::uint64_t)> connectionClosed;
    std::function<void(const std::string&, const std::string&)> evictionHandler;
    std::function<void(const HostCall&, const HostReply&)> faultedCallHandler;
    ServerLimits limits;
    std::vector<std::string> rawRequests;
    bool keepRawRequests = true;
    // Raw pointers, not owned: sessionClosed or sessionNeverOpened must erase an entry before its
    // place is moved or destroyed, since markSignedOn follows the pointer.
    std::map<std::uint64_t, ConnectionAdmission::Place*> places; // of the sessions open
    int openConnections = 0;
    int goodbyes = 0;
    // Raised before use, so the first id is 1 and 0 can mean none. A new listen does not set it
    // back, so ids from an earlier run do not return.
    std::uint64_t lastId = 0;
    std::string error;

    // Stands before protocol, which is constructed with a reference to it.
    FaultInjector faults;
    ConnectionAdmission admission;
    SessionProtocol protocol{*this, faults};
    // Last, so that its threads are joined before anything they use goes.
    ServerThreads threads;

    void accepted(std::unique_ptr<TcpSocket> socket, const std::string& peer);

    void received(const std::string& raw) override;
    std::uint64_t sessionOpening(ConnectionAdmission::Place& place) override;
    void sessionNeverOpened(std::uint64_t id) override;
    void sessionClosed(std::uint64_t id) override;
    void goodbyeReceived() override;
    HostReply handle(const HostCall& call) override;
    void faulted(const HostCall& call, const HostReply& reply) override;
};

void HostServer::Impl::accepted(std::unique_ptr<TcpSocket> socket, const std::string& peer) {
    ServerLimits current;
    std::function<void(const std::string&, const std::string&)> evicted;
    {
        // One copy of the limits serves this connection to its end, even when setLimits runs
        // meanwhile.
        std::lock_guard lock(mutex);
        current = limits;
        evicted = evictionHandler;
    }
    std::string gaveWay;
    // A sign-on timeout above 0 gives handshakes their own places. At 0 the connection takes a
    // session place at once, so no handshake gives way and gaveWay stays empty.
    std::optional<ConnectionAdmission::Place> place =
        admission.admit(peer,
                        {current.signOnTimeout.count() > 0, current.maxConnections, current.maxHandshakes,
                         current.maxHandshakesPerAddress},
                        &gaveWay);
    if (!gaveWay.empty() && evicted)
        evicted(gaveWay, peer);
    // The socket keeps a bare pointer to the eviction signal. The signal lives on the heap behind
    // the place's shared pointer, so its address still holds after the place is moved into the
    // worker below.
    HostSocket connection(std::move(socket), threads.stopSignal(), place ? &place->evicted() : nullptr);
    if (!place) {
        // Answered on the accept thread without waiting: the reply fits any socket's send
        // buffer. What the client sent is read first, so that the close ends the connection in
        // order instead of resetting it before the client has read the refusal.
        connection.discardReceived();
        connection.writeAll(encodeReply(HostReply::value(kConnectRefused)),
                            Deadline::steadyAfter(std::chrono::milliseconds(0)));
        return;
    }
    // The worker owns the place from here; its destructor gives the slot back however serve ends.
    threads.startWorker(
        [this, connection = std::move(connection), admitted = std::move(*place), current]() mutable {
            protocol.serve(std::move(connection), std::move(admitted), current, threads.stopSignal());
        });
}

void HostServer::Impl::received(const std::string& raw) {
    std::lock_guard lock(mutex);
    if (keepRawRequests)
        rawRequests.push_back(raw);
}

// The place must stay at this address until the session is reported closed or never opened.
std::uint64_t HostServer::Impl::sessionOpening(ConnectionAdmission::Place& place) {
    std::lock_guard lock(mutex);
    ++openConnections;
    places[++lastId] = &place;
    return lastId;
}

// Takes back what sessionOpening counted, without calling the connection-closed handler; the id
// stays used up.
void HostServer::Impl::sessionNeverOpened(std::uint64_t id) {
    std::lock_guard lock(mutex);
    --openConnections;
    places.erase(id);
}

// The count and the place go before the handler runs, so a handler that asks connectionCount no
// longer finds this connection in it.
void HostServer::Impl::sessionClosed(std::uint64_t id) {
    std::function<void(std::uint64_t)> handler;
    {
        std::lock_guard lock(mutex);
        --openConnections;
        places.erase(id);
        handler = connectionClosed;
    }
    faults.forgetConnection(id);
    // On a connection's own thread nothing would catch it: a failing handler must not end the
    // process, and the connection is closed either way.
    try {
        if (handler)
            handler(id);
    } catch (...) {
    }
}

void HostServer::Impl::goodbyeReceived() {
    std::lock_guard lock(mutex);
    ++goodbyes;
}

// The goodbye gets an empty reply before the table is searched, so a procedure registered under
// that name is not run.
HostReply HostServer::Impl::handle(const HostCall& call) {
    if (call.procedure == kGoodbyeText)
        return {};
    ProcedureHandler handler;
    {
        std::lock_guard lock(mutex);
        const auto it = procedures.find(call.procedure);
        // A copy, so that setProcedure may replace the entry while this call is still running the
        // old handler.
        handler = it != procedures.end() ? it->second : unknownProcedure;
    }
    // An exception becomes the reply: one whose what() is "no such file" is answered with the M
    // error mark followed by that text.
    try {
        return handler(call);
    } catch (const std::exception& e) {
        return HostReply::mError(e.what());
    } catch (...) {
        return HostReply::mError("unknown error");
    }
}

void HostServer::Impl::faulted(const HostCall& call, const HostReply& reply) {
    std::function<void(const HostCall&, const HostReply&)> handler;
    {
        std::lock_guard lock(mutex);
        handler = faultedCallHandler;
    }
    if (handler)
        handler(call, reply);
}

HostServer::HostServer() : d(std::make_unique<Impl>()) {}

// Stops the threads while all of the state they use is still whole.
HostServer::~HostServer() {
    stop();
}

bool HostServer::listen(const std::string& address, std::uint16_t port) {
    std::string why;
    const bool listening = d->threads.start(
        address, port,
        [this](std::unique_ptr<TcpSocket> socket, const std::string& peer) {
            d->accepted(std::move(socket), peer);
        },
        why);
    // Locked only after the start, because accepted takes the same mutex on the accept thread.
    std::lock_guard lock(d->mutex);
    d->error = why;
    if (listening)
        d->admission.resetCounts();
    return listening;
}

std::uint16_t HostServer::port() const {
    return d->threads.port();
}

std::string HostServer::errorString() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

void HostServer::stop() {
    d->threads.stop();
}

// Replaces an earlier handler of that name. An empty one still counts as registered: calling it
// throws, which handle turns into an M error.
void HostServer::setProcedure(const std::string& name, ProcedureHandler handler) {
    std::lock_guard lock(d->mutex);
    d->procedures[name] = std::move(handler);
}

// An empty handler brings the default refusal back, so handle has something to call for an unknown
// name.
void HostServer::setUnknownProcedureHandler(ProcedureHandler handler) {
    std::lock_guard lock(d->mutex);
    d->unknownProcedure = handler ? std::move(handler) : defaultUnknownProcedure;
}

void HostServer::setConnectionClosedHandler(std::function<void(std::uint64_t)> handler) {
    std::lock_guard lock(d->mutex);
    d->connectionClosed = std::move(handler);
}

void HostServer::setEvictionHandler(
    std::function<void(const std::string& gaveWay, const std::string& newcomer)> handler) {
    std::lock_guard lock(d->mutex);
    d->evictionHandler = std::move(handler);
}

void HostServer::setFaultedCallHandler(std::function<void(const HostCall&, const HostReply&)> handler) {
    std::lock_guard lock(d->mutex);
    d->faultedCallHandler = std::move(handler);
}

void HostServer::setLimits(const ServerLimits& limits) {
    std::lock_guard lock(d->mutex);
    d->limits = limits;
}

ServerLimits HostServer::limits() const {
    std::lock_guard lock(d->mutex);
    return d->limits;
}

// The mutex is held across becomeSession so that sessionClosed cannot erase the place meanwhile.
// This fixes the lock order: the server's mutex first, then admission's. An id that is not open is
// ignored.
void HostServer::markSignedOn(std::uint64_t connectionId) {
    std::lock_guard lock(d->mutex);
    if (const auto it = d->places.find(connectionId); it != d->places.end())
        it->second->becomeSession();
}

void HostServer::setProcedureFault(const std::string& procedure, ReplyFault fault) {
    d->faults.setProcedureFault(procedure, std::move(fault));
}

void HostServer::setConnectionFault(std::uint64_t connectionId, ReplyFault fault) {
    d->faults.setConnectionFault(connectionId, std::move(fault));
}

void HostServer::setConnectFault(ConnectFault fault) {
    d->faults.setConnectFault(std::move(fault));
}

void HostServer::releaseHeldReplies() {
    d->faults.releaseHeldReplies();
}

int HostServer::heldReplies() const {
    return d->faults.heldReplies();
}

void HostServer::clearFaults() {
    d->faults.clear();
}

std::vector<std::string> HostServer::rawRequests() const {
    std::lock_guard lock(d->mutex);
    return d->rawRequests;
}

void HostServer::clearRawRequests() {
    std::lock_guard lock(d->mutex);
    d->rawRequests.clear();
}

// Turning it off also drops the messages kept so far.
void HostServer::setKeepRawRequests(bool keep) {
    std::lock_guard lock(d->mutex);
    d->keepRawRequests = keep;
    if (!keep)
        d->rawRequests.clear();
}

int HostServer::connectionCount() const {
    std::lock_guard lock(d->mutex);
    return d->openConnections;
}

// Refused connections are included: with 3 admitted and 2 refused this gives 5.
int HostServer::connectionsServed() const {
    return d->admission.served();
}

int HostServer::connectionsRefused() const {
    return d->admission.refused();
}

int HostServer::connectionsEvicted() const {
    return d->admission.evicted();
}

int HostServer::goodbyesReceived() const {
    std::lock_guard lock(d->mutex);
    return d->goodbyes;
}

// Also counts an id whose session never opened.
std::uint64_t HostServer::lastConnectionId() const {
    std::lock_guard lock(d->mutex);
    return d->lastId;
}

} // namespace tarvikhost
