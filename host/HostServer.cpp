/*
 * Serves calls over TCP from one accept thread and one worker thread for each admitted connection.
 * A worker reads the connect message, answers it, closes that socket and connects back to the port
 * the client named; the calls then travel over this second socket until a goodbye, a failure or a
 * stop. Each call is matched with a planned fault, run through its handler and encoded as two
 * length-prefixed packets and a text. Settings, faults and counters share one mutex, which is let
 * go before handlers run or sockets are used. Stopping fires a shared signal and joins the threads
 * before the signal is freed.
 */
#include "HostServer.h"

#include "HostSocket.h"
#include "NameLookup.h"
#include "RequestDecoder.h"
#include "WireConstants.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace tarvikhost {

namespace {

constexpr std::size_t kMaxPacket = 255;
constexpr auto kCallbackTimeout = std::chrono::seconds(5);

// First packet (the refusal, cut to what its length byte can say), an empty second packet,
// then the reply text ended by the byte 04.
std::string encodeReply(const HostReply& reply) {
    const std::string refusal = reply.refusal.substr(0, kMaxPacket);
    // The text OK without a refusal becomes the bytes 0, 0, O, K and the end byte, five in all. A
    // refusal of 300 characters has been cut to 255, so that its length byte matches what follows
    // it.
    std::string out;
    out.reserve(refusal.size() + reply.text.size() + 3);
    out.push_back(static_cast<char>(refusal.size()));
    out += refusal;
    out.push_back('\0');
    out += reply.text;
    out.push_back(kReplyEnd);
    return out;
}

HostReply defaultUnknownProcedure(const HostCall& call) {
    return HostReply::refused("Remote procedure '" + call.procedure + "' is not registered.");
}

// Reads one whole message by the deadline; raw receives its bytes, "{KQM}" included, body what
// the total covers.
bool readMessage(HostSocket& socket, std::string& raw, std::string& body, const Deadline& deadline) {
    raw.clear();
    // The minus one leaves out the constant's closing NUL. readExact adds to raw, so the newest
    // bytes are at its end.
    if (!socket.readExact(sizeof kMessagePrefix - 1, raw, deadline) || raw != kMessagePrefix)
        return false;
    if (!socket.readExact(5, raw, deadline))
        return false;
    const auto total = decodeTotal(raw.substr(raw.size() - 5));
    if (!total || !socket.readExact(*total, raw, deadline))
        return false;
    // With the total 00012, raw is now 5 + 5 + 12 = 22 bytes long and body is its last twelve.
    body = raw.substr(raw.size() - *total);
    return true;
}

// A limit of the settings: 0 is none.
Deadline limit(std::chrono::milliseconds span) {
    return span.count() > 0 ? Deadline::steadyAfter(span) : Deadline::never();
}

} // namespace

// Breaks go between the lines and not after the last: a and b become a, CR, LF, b. No lines, or a
// single empty one, give an empty text.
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

HostReply HostReply::refused(std::string reason) {
    HostReply reply;
    reply.refusal = std::move(reason);
    return reply;
}

// Unlike a refusal, the error travels in the reply text, told from a normal result by the mark at
// its start.
HostReply HostReply::mError(const std::string& text) {
    HostReply reply;
    reply.text = kHostErrorMark + text;
    return reply;
}

struct HostServer::Impl {
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    // Configuration and observations, guarded by mutex.
    mutable std::mutex mutex;
    std::map<std::string, ProcedureHandler> procedures;
    ProcedureHandler unknownProcedure = defaultUnknownProcedure;
    std::function<void(std::uint64_t)> connectionClosed;
    std::map<std::string, ReplyFault> procedureFaults;
    std::map<std::uint64_t, ReplyFault> connectionFaults;
    ConnectFault connectFault;
    ServerLimits limits;
    std::vector<std::string> rawRequests;
    bool keepRawRequests = true;
    int openConnections = 0;
    int activeWorkers = 0; // connections being served, handshakes included
    int served = 0;
    int refused = 0;
    int goodbyes = 0;
    std::uint64_t lastId = 0;
    std::string error;
    bool holdReleased = false;
    int held = 0;

    // Listening state, touched only by listen() and stop() (and read by the accept thread).
    std::unique_ptr<TcpSocket> listener;
    std::atomic<std::uint16_t> port{0};
    // The threads use this signal by reference, so it is freed after they have been joined.
    std::unique_ptr<StopSignal> stop;
    std::thread acceptThread;
    // Kept apart from mutex because stop() holds it while joining the workers, and those need
    // mutex to finish.
    std::mutex workersMutex;
    // A list, because each thread keeps a reference to its own element, which must not move when
    // others come or go.
    std::list<Worker> workers;

    void acceptLoop();
    void refuseConnection(std::unique_ptr<TcpSocket> socket);
    void startWorker(std::unique_ptr<TcpSocket> socket, const ServerLimits& limits);
    void reapFinishedWorkers();
    void serveHandshake(HostSocket first, const ServerLimits& limits);
    void serveSession(HostSocket socket, std::uint64_t id, const ServerLimits& limits);
    bool answer(HostSocket& socket, const HostCall& call, const ReplyFault& fault);
    bool waitForRelease();
    HostReply handle(const HostCall& call);
    ReplyFault takeFault(std::uint64_t id, const std::string& procedure);
    void record(const std::string& raw);
    void endSession(std::uint64_t id);
};

void HostServer::Impl::record(const std::string& raw) {
    std::lock_guard lock(mutex);
    if (keepRawRequests)
        rawRequests.push_back(raw);
}

void HostServer::Impl::acceptLoop() {
    for (;;) {
        std::string peer;
        std::unique_ptr<TcpSocket> accepted = listener->accept(Deadline::never().orStop(*stop), peer);
        if (!accepted) {
            // Stopped, or out of descriptors: then try again shortly.
            if (stop->wait(Deadline::steadyAfter(std::chrono::milliseconds(10))))
                return;
            continue;
        }
        ServerLimits current;
        bool full = false;
        {
            // The slot is taken in the same locked step as the test, before the thread exists, so
            // that activeWorkers is already right at the next accept. With maxConnections 2 and
            // two workers busy, a third connection is refused but still counts as served.
            std::lock_guard lock(mutex);
            ++served;
            current = limits;
            full = activeWorkers >= current.maxConnections;
            if (full)
                ++refused;
            else
                ++activeWorkers;
        }
        // Ended threads are joined here so that they do not pile up; those left after the last
        // accept are joined by stop().
        reapFinishedWorkers();
        if (full)
            refuseConnection(std::move(accepted));
        else
            startWorker(std::move(accepted), current);
    }
}

// Answers on the accept thread without waiting: the reply fits any socket's send buffer. What
// the client sent is read first, so that the close ends the connection in order instead of
// resetting it before the client has read the refusal.
void HostServer::Impl::refuseConnection(std::unique_ptr<TcpSocket> accepted) {
    HostSocket socket(std::move(accepted), *stop);
    socket.discardReceived();
    socket.writeAll(encodeReply(HostReply::value(kConnectRefused)),
                    Deadline::steadyAfter(std::chrono::milliseconds(0)));
}

void HostServer::Impl::startWorker(std::unique_ptr<TcpSocket> accepted, const ServerLimits& limits) {
    std::lock_guard lock(workersMutex);
    Worker& worker = workers.emplace_back();
    worker.thread = std::thread([this, socket = std::move(accepted), limits, &worker]() mutable {
        serveHandshake(HostSocket(std::move(socket), *stop), limits);
        {
            std::lock_guard lock(mutex);
            --activeWorkers;
        }
        // Set last: from here on the accept thread may join this thread and erase worker.
        worker.finished = true;
    });
}

void HostServer::Impl::reapFinishedWorkers() {
    std::lock_guard lock(workersMutex);
    for (auto it = workers.begin(); it != workers.end();) {
        if (it->finished) {
            it->thread.join();
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
}

// Takes one connection from its connect message to the end of its session. One deadline covers
// reading the message and answering it, so bytes that trickle in do not extend the time.
void HostServer::Impl::serveHandshake(HostSocket first, const ServerLimits& limits) {
    const Deadline deadline = limit(limits.connectTimeout);
    std::string raw, body;
    if (!readMessage(first, raw, body, deadline))
        return;
    record(raw);
    const auto message = decodeMessage(body);
    if (!message || message->kind != DecodedMessage::Kind::Connect)
        return;

    ConnectFault fault;
    {
        std::lock_guard lock(mutex);
        fault = connectFault;
    }
    switch (fault.kind) {
    case ConnectFault::Kind::ConnectionLost:
        first.writeAll(encodeReply(HostReply::value(kConnectRefused)), deadline);
        return;
    case ConnectFault::Kind::OtherText:
        first.writeAll(encodeReply(HostReply::value(fault.text)), deadline);
        return;
    // The client reads that it is accepted, but no call-back follows, no id is given out and no
    // open connection is counted.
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
    std::uint64_t id;
    {
        std::lock_guard lock(mutex);
        // The first id is 1, and a call-back that fails still uses one up.
        id = ++lastId;
        ++openConnections;
    }
    HostSocket callback = HostSocket::connectTo(peer, message->port, *stop, kCallbackTimeout);
    // No session has begun, so the count is put back here and the connectionClosed handler is not
    // called.
    if (!callback.valid()) {
        std::lock_guard lock(mutex);
        --openConnections;
        return;
    }
    serveSession(std::move(callback), id, limits);
}

void HostServer::Impl::endSession(std::uint64_t id) {
    std::function<void(std::uint64_t)> handler;
    {
        std::lock_guard lock(mutex);
        --openConnections;
        connectionFaults.erase(id);
        // Copied so that it can be called without the lock: the handler may itself ask the server
        // for its counts, and those methods lock this same mutex.
        handler = connectionClosed;
    }
    // On a connection's own thread nothing would catch it: a failing handler must not end the
    // process, and the connection is closed either way.
    try {
        if (handler)
            handler(id);
    } catch (...) {
    }
}

// Reads and answers messages one at a time. Every way out of the loop accounts for the session
// once: the goodbye branch calls endSession and returns, the others break to the call at the end.
void HostServer::Impl::serveSession(HostSocket socket, std::uint64_t id, const ServerLimits& limits) {
    std::string raw, body;
    for (;;) {
        // The deadline is made anew for each message: idleTimeout covers the wait for one message
        // and its reading, not the whole session.
        if (!readMessage(socket, raw, body, limit(limits.idleTimeout)))
            break;
        record(raw);
        auto message = decodeMessage(body);
        if (!message || message->kind == DecodedMessage::Kind::Connect)
            break;
        if (message->kind == DecodedMessage::Kind::Goodbye) {
            {
                std::lock_guard lock(mutex);
                ++goodbyes;
            }
            HostCall goodbye;
            goodbye.connectionId = id;
            goodbye.procedure = kGoodbyeText;
            // Taken before endSession, which erases this connection's faults. A fault can be
            // planned for the goodbye under kGoodbyeText.
            const ReplyFault fault = takeFault(id, goodbye.procedure);
            // The session is over once the goodbye has arrived: account for it before the
            // reply, so that a client that has read the reply sees the connection gone.
            endSession(id);
            answer(socket, goodbye, fault);
            return;
        }
        message->call.connectionId = id;
        if (!answer(socket, message->call, takeFault(id, message->call.procedure)))
            break;
    }
    endSession(id);
}

// Gives the fault for this call and uses up one of its times. A fault of the connection comes
// first, and the procedure's own fault is then left uncounted.
ReplyFault HostServer::Impl::takeFault(std::uint64_t id, const std::string& procedure) {
    std::lock_guard lock(mutex);
    const auto consume = [](auto& table, const auto& key) {
        const auto it = table.find(key);
        if (it == table.end())
            return ReplyFault{};
        ReplyFault fault = it->second;
        // With times 2 the first call lowers it to 1, the second lowers it to 0 and erases the
        // entry, and the third finds nothing. A count below zero is not lowered, so that fault
        // stays until it is replaced or erased.
        if (it->second.times > 0 && --it->second.times == 0)
            table.erase(it);
        return fault;
    };
    ReplyFault fault = consume(connectionFaults, id);
    if (fault.kind == ReplyFault::Kind::None)
        fault = consume(procedureFaults, procedure);
    return fault;
}

HostReply HostServer::Impl::handle(const HostCall& call) {
    // A goodbye runs no handler and gets an empty reply: the bytes 0, 0 and the end byte.
    if (call.procedure == kGoodbyeText)
        return {};
    ProcedureHandler handler;
    {
        std::lock_guard lock(mutex);
        const auto it = procedures.find(call.procedure);
        // Called from a copy without the lock, so a slow handler does not hold up other
        // connections and may use the server's setters and counts. It must not call stop(), which
        // would join the handler's own thread. Handlers of different connections can run at the
        // same time.
        handler = it != procedures.end() ? it->second : unknownProcedure;
    }
    try {
        return handler(call);
    } catch (const std::exception& e) {
        return HostReply::mError(e.what());
    } catch (...) {
        return HostReply::mError("unknown error");
    }
}

// Answers one call as its fault (None for most) says; false when the connection is to end.
bool HostServer::Impl::answer(HostSocket& socket, const HostCall& call, const ReplyFault& fault) {
    switch (fault.kind) {
    case ReplyFault::Kind::None:
        return socket.writeAll(encodeReply(handle(call)));
    // The procedure runs after the delay, not before it. A stop during the wait ends the
    // connection without a reply.
    case ReplyFault::Kind::Delay:
        if (stop->wait(Deadline::steadyAfter(fault.delay)))
            return false;
        return socket.writeAll(encodeReply(handle(call)));
    case ReplyFault::Kind::Hold:
        if (!waitForRelease())
            return false;
        return socket.writeAll(encodeReply(handle(call)));
    case ReplyFault::Kind::Refuse:
        return socket.writeAll(encodeReply(HostReply::refused(fault.text)));
    case ReplyFault::Kind::MError:
        return socket.writeAll(encodeReply(HostReply::mError(fault.text)));
    // Runs the procedure but cuts its reply within the text. For ABCDEF without a refusal there
    // are 9 bytes, packets is 9 - 6 - 1 = 2, and 2 + 3 = 5 bytes go out: the two empty packets and
    // ABC, with no end byte.
    case ReplyFault::Kind::CloseMidReply: {
        const HostReply reply = handle(call);
        const std::string bytes = encodeReply(reply);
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
        // A step of 0 would never move the loop on, so it becomes 1. Nine bytes in chunks of 4 go
        // as 4, 4 and 1, with a wait before the second and the third.
        const std::size_t step = fault.chunkSize > 0 ? fault.chunkSize : 1;
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            if (at > 0 && stop->wait(Deadline::steadyAfter(fault.delay)))
                return false;
            if (!socket.writeAll(bytes.substr(at, step)))
                return false;
        }
        return true;
    }
    }
    return false;
}

// False when the server stops first.
bool HostServer::Impl::waitForRelease() {
    const auto isReleased = [this] {
        std::lock_guard lock(mutex);
        return holdReleased;
    };
    {
        std::lock_guard lock(mutex);
        ++held;
    }
    // A release that came first lets the reply go without waiting. Otherwise the flag is looked at
    // about every 5 ms, with the lock free in between so that releaseHeldReplies can set it.
    bool released = isReleased();
    while (!released && !stop->wait(Deadline::steadyAfter(std::chrono::milliseconds(5))))
        released = isReleased();
    std::lock_guard lock(mutex);
    --held;
    return released;
}

HostServer::HostServer() : d(std::make_unique<Impl>()) {}

HostServer::~HostServer() {
    stop();
}

// Returns false with the reason in errorString() on failure. The new parts are built in locals and
// stored once all of them have succeeded, so a failed call leaves the listening state as it was.
bool HostServer::listen(const std::string& address, std::uint16_t port) {
    const auto fail = [this](std::string why) {
        std::lock_guard lock(d->mutex);
        d->error = std::move(why);
        return false;
    };
    if (d->listener)
        return fail("already listening");
    std::string bindAddress;
    if (!resolveIPv4(address, bindAddress))
        return fail("cannot resolve " + address);
    auto stopSignal = std::make_unique<StopSignal>();
    if (!stopSignal->valid())
        return fail("cannot make the stop signal");
    auto listener = std::make_unique<TcpSocket>();
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    // With port 0 the system picks a free port, and localAddress gives the number that port() then
    // reports.
    if (!listener->create() || !listener->setReuseAddress() || !listener->bind(bindAddress, port) ||
        !listener->listen(kLongestBacklog) || !listener->localAddress(boundAddress, boundPort))
        return fail(address + ":" + std::to_string(port) + ": socket error " + std::to_string(lastSocketError()) +
                    " " + winSockCodeName(lastSocketError()));
    {
        // These two counts start afresh with each listen; goodbyes, ids and recorded requests
        // carry on.
        std::lock_guard lock(d->mutex);
        d->served = 0;
        d->refused = 0;
        d->error.clear();
    }
    d->listener = std::move(listener);
    d->port = boundPort;
    d->stop = std::move(stopSignal);
    d->acceptThread = std::thread([this] { d->acceptLoop(); });
    return true;
}

std::uint16_t HostServer::port() const {
    return d->port;
}

std::string HostServer::errorString() const {
    std::lock_guard lock(d->mutex);
    return d->error;
}

void HostServer::stop() {
    if (!d->listener)
        return;
    d->stop->fire();
    // Joined before the workers: once the accept thread has ended, no worker can be added to the
    // list.
    d->acceptThread.join();
    d->listener.reset();
    {
        std::lock_guard lock(d->workersMutex);
        // A handler that is still running is waited for, however long it takes.
        for (Impl::Worker& worker : d->workers)
            worker.thread.join();
        d->workers.clear();
    }
    d->stop.reset();
    d->port = 0;
}

void HostServer::setProcedure(const std::string& name, ProcedureHandler handler) {
    std::lock_guard lock(d->mutex);
    d->procedures[name] = std::move(handler);
}

void HostServer::setUnknownProcedureHandler(ProcedureHandler handler) {
    std::lock_guard lock(d->mutex);
    // An empty handler brings the default back, since handle() calls unknownProcedure without
    // testing it.
    d->unknownProcedure = handler ? std::move(handler) : defaultUnknownProcedure;
}

void HostServer::setConnectionClosedHandler(std::function<void(std::uint64_t)> handler) {
    std::lock_guard lock(d->mutex);
    d->connectionClosed = std::move(handler);
}

// Connections already accepted keep the limits they started with. A maxConnections of 0 refuses
// every new connection, whereas a timeout of 0 means no time limit.
void HostServer::setLimits(const ServerLimits& limits) {
    std::lock_guard lock(d->mutex);
    d->limits = limits;
}

ServerLimits HostServer::limits() const {
    std::lock_guard lock(d->mutex);
    return d->limits;
}

void HostServer::setProcedureFault(const std::string& procedure, ReplyFault fault) {
    std::lock_guard lock(d->mutex);
    // Planning a Hold arms it anew; otherwise an earlier release would let the reply through at
    // once.
    if (fault.kind == ReplyFault::Kind::Hold)
        d->holdReleased = false;
    // A count of 0 must not be stored, because takeFault would not count it down and the fault
    // would stay.
    if (fault.kind == ReplyFault::Kind::None || fault.times == 0)
        d->procedureFaults.erase(procedure);
    else
        d->procedureFaults[procedure] = std::move(fault);
}

// Such a fault lasts no longer than its session, as endSession erases it.
void HostServer::setConnectionFault(std::uint64_t connectionId, ReplyFault fault) {
    std::lock_guard lock(d->mutex);
    if (fault.kind == ReplyFault::Kind::Hold)
        d->holdReleased = false;
    if (fault.kind == ReplyFault::Kind::None || fault.times == 0)
        d->connectionFaults.erase(connectionId);
    else
        d->connectionFaults[connectionId] = std::move(fault);
}

void HostServer::setConnectFault(ConnectFault fault) {
    std::lock_guard lock(d->mutex);
    d->connectFault = std::move(fault);
}

void HostServer::releaseHeldReplies() {
    std::lock_guard lock(d->mutex);
    d->holdReleased = true;
}

int HostServer::heldReplies() const {
    std::lock_guard lock(d->mutex);
    return d->held;
}

// Replies already held stay held, since the flag they wait on is not touched; releaseHeldReplies
// frees them.
void HostServer::clearFaults() {
    std::lock_guard lock(d->mutex);
    d->procedureFaults.clear();
    d->connectionFaults.clear();
    d->connectFault = ConnectFault{};
}

std::vector<std::string> HostServer::rawRequests() const {
    std::lock_guard lock(d->mutex);
    return d->rawRequests;
}

void HostServer::clearRawRequests() {
    std::lock_guard lock(d->mutex);
    d->rawRequests.clear();
}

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

int HostServer::connectionsServed() const {
    std::lock_guard lock(d->mutex);
    return d->served;
}

int HostServer::connectionsRefused() const {
    std::lock_guard lock(d->mutex);
    return d->refused;
}

int HostServer::goodbyesReceived() const {
    std::lock_guard lock(d->mutex);
    return d->goodbyes;
}

// Gives 0 before the first call-back. When several clients connect at once, the id may already
// belong to a later connection than the one the caller has in mind.
std::uint64_t HostServer::lastConnectionId() const {
    std::lock_guard lock(d->mutex);
    return d->lastId;
}

} // namespace tarvikhost
