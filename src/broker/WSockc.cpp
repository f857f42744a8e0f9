#include "WSockc.h"

#include "Cursor.h"
#include "Dialogs.h"
#include "Rpcberr.h"
#include "Socket.h"
#include "WireProtocol.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace {

using Clock = Deadline::Clock;

// Transport state, one set for every broker of the process.
struct TransportState {
    bool inCall = false; // an exchange is under way: the time limit applies to its waits
    Clock::time_point callStart{};
    int timeLimit = 0;         // seconds; 0 while draining
    bool drainPending = false; // the last exchange was cut off and its reply is still due
    bool debugMode = false;    // no time limit; waits keep handling events
    std::string firstPacket;
    std::string secondPacket;
};
TransportState state;

// The connections that are up, by handle. Handles are never reused, so a stale handle finds
// nothing instead of somebody else's connection.
std::map<int, std::unique_ptr<TcpSocket>> connections;
int lastHandle = 0;

constexpr std::size_t kChunkSize = 32767;

// How long one wait may last: the time limit in seconds, about a tenth of a second for 0 or less.
Clock::duration waitLimit(int seconds) {
    if (seconds <= 0)
        return std::chrono::milliseconds(100);
    return std::chrono::seconds(seconds);
}

// The socket error behind a broker error of code 0; a cut-off leaves its reply due for draining.
int currentSocketError() {
    const int code = lastSocketError();
    if (code == WinSockCode::Interrupted)
        state.drainPending = true;
    return code;
}

[[noreturn]] void raiseSocketError(const std::string& action) {
    RaiseBrokerError(action, 0);
}

// Waits outside an exchange (the connect and the host's call-back) are bounded by the call time
// limit too, so that a host that never answers fails the connect instead of hanging it.
Deadline setupDeadline() {
    if (state.debugMode)
        return Deadline::never().withEvents();
    return Deadline::after(std::chrono::duration_cast<std::chrono::milliseconds>(waitLimit(state.timeLimit)),
                           WinSockCode::TimedOut);
}

// The end of a wait within the current exchange: the call start plus the time limit.
Deadline callDeadline() {
    if (state.debugMode)
        return Deadline::never().withEvents();
    if (!state.inCall)
        return Deadline::never();
    return Deadline::at(state.callStart + waitLimit(state.timeLimit));
}

TcpSocket* connectionFor(int handle) {
    const auto it = connections.find(handle);
    return it != connections.end() ? it->second.get() : nullptr;
}

TcpSocket& connectionOrRaise(int handle, const std::string& action) {
    TcpSocket* socket = connectionFor(handle);
    if (!socket) {
        setLastSocketError(WinSockCode::NotSocket);
        raiseSocketError(action);
    }
    return *socket;
}

void receiveExactly(TcpSocket& socket, char* buffer, std::size_t size) {
    std::size_t received = 0;
    while (received < size) {
        const long count = socket.receive(buffer + received, size - received, callDeadline());
        if (count < 0)
            raiseSocketError("recv");
        if (count == 0)
            raiseSocketError("connection lost");
        received += static_cast<std::size_t>(count);
    }
}

std::string readPacket(TcpSocket& socket) {
    unsigned char size = 0;
    receiveExactly(socket, reinterpret_cast<char*>(&size), 1);
    std::string text(size, '\0');
    receiveExactly(socket, text.data(), size);
    return text;
}

// Reads chunks until one ends with the end byte, and returns what came before that byte.
std::string readReplyText(TcpSocket& socket) {
    std::string reply;
    std::unique_ptr<char[]> chunk(new char[kChunkSize]);
    for (;;) {
        const long count = socket.receive(chunk.get(), kChunkSize, callDeadline());
        if (count < 0)
            raiseSocketError("recv");
        if (count == 0)
            raiseSocketError("connection lost");
        reply.append(chunk.get(), static_cast<std::size_t>(count));
        if (chunk[static_cast<std::size_t>(count) - 1] == kReplyEnd)
            break;
    }
    reply.pop_back();
    return reply;
}

// Reads and discards the reply of an exchange that was cut off. Each read waits about a tenth
// of a second and a cut-off read is repeated, but the whole drain stays within the caller's
// time limit: a late reply that never comes fails this exchange before anything is sent, and
// stays due, instead of hanging the caller or mixing that reply up with the next one.
void drainLateReply(TcpSocket& socket) {
    const int callerLimit = state.timeLimit;
    const Clock::time_point budgetEnd = state.callStart + waitLimit(callerLimit);
    state.timeLimit = 0;
    std::unique_ptr<char[]> chunk(new char[kChunkSize]);
    for (;;) {
        state.callStart = Clock::now();
        const Deadline read = state.debugMode
                                  ? callDeadline()
                                  : Deadline::at(std::min(state.callStart + waitLimit(0), budgetEnd));
        const long count = socket.receive(chunk.get(), kChunkSize, read);
        if (count > 0 && chunk[static_cast<std::size_t>(count) - 1] != kReplyEnd)
            continue;
        if (count < 0 && lastSocketError() == WinSockCode::Interrupted) {
            if (Clock::now() < budgetEnd)
                continue;
            state.timeLimit = callerLimit;
            raiseSocketError("recv");
        }
        break; // the late reply has ended, or the connection has closed or failed
    }
    state.drainPending = false;
    state.timeLimit = callerLimit;
}

// Marks an exchange as under way. One started meanwhile (from an event handled during a wait in
// debug mode) is refused, as the socket layer refuses a second blocking call, so that two
// exchanges never interleave on one connection.
class CallScope {
public:
    CallScope() {
        if (state.inCall) {
            setLastSocketError(WinSockCode::InProgress);
            raiseSocketError("send");
        }
        state.inCall = true;
        state.callStart = Clock::now();
    }
    ~CallScope() { state.inCall = false; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
};

std::string exchangeMessage(TcpSocket& socket, const std::string& body) {
    const CallScope call;
    if (state.drainPending)
        drainLateReply(socket);
    if (!socket.sendAll(kMessagePrefix + body, callDeadline()))
        raiseSocketError("send");
    state.firstPacket = readPacket(socket);
    state.secondPacket = readPacket(socket);
    std::string reply = readReplyText(socket);
    CheckHostError(reply);
    return reply;
}

// Takes the host's call-back. Only the server this workstation reached may call back: a
// connection from anywhere else is dropped and the wait goes on, so that nobody else can slip
// into the session in the host's place.
std::unique_ptr<TcpSocket> acceptCallback(TcpSocket& listener, const std::string& serverAddress) {
    const Deadline deadline = setupDeadline();
    for (;;) {
        std::string peer;
        std::unique_ptr<TcpSocket> accepted = listener.accept(deadline, peer);
        if (!accepted)
            raiseSocketError("accept");
        if (peer == serverAddress)
            return accepted;
        accepted->setResetOnClose();
    }
}

std::string workstationHostName() {
    std::string name;
    if (!localHostName(name))
        raiseSocketError("gethostname (local)");
    return officialHostName(name);
}

} // namespace

int OpenConnection(bool debugMode, const std::string& server, int port, int timeLimitSeconds) {
    state.drainPending = false;
    state.timeLimit = timeLimitSeconds;
    state.debugMode = debugMode;
    HourglassScope hourglass;
    SetSocketErrorSource(currentSocketError);

    const std::string hostName = workstationHostName();
    if (port < 0 || port > 65535) {
        setLastSocketError(WinSockCode::InvalidArgument);
        raiseSocketError("connect");
    }

    // A server name that cannot be found fails the connect, with the lookup's error code.
    std::string serverAddress;
    if (!resolveIPv4(server, serverAddress))
        raiseSocketError("connect");
    TcpSocket first;
    if (!first.create())
        raiseSocketError("socket");
    if (!first.connect(serverAddress, static_cast<std::uint16_t>(port), setupDeadline()))
        raiseSocketError("connect");

    // The listener sits on the interface that reaches the host, and that is the address the
    // connect message announces: the address the host name resolves to may be one nobody
    // listens on (a loopback alias, another interface).
    std::string interfaceAddress;
    std::uint16_t unusedPort = 0;
    if (!first.localAddress(interfaceAddress, unusedPort))
        raiseSocketError("getsockname");
    TcpSocket listener;
    if (!listener.create())
        raiseSocketError("socket (listening)");
    if (!listener.bind(interfaceAddress, 0))
        raiseSocketError("bind");
    std::string listenAddress;
    std::uint16_t callbackPort = 0;
    if (!listener.localAddress(listenAddress, callbackPort))
        raiseSocketError("getsockname");
    if (!listener.listen(1))
        raiseSocketError("listen");

    const std::string connectBody = ConnectBody(listenAddress, callbackPort, hostName);
    if (debugMode) {
        Cursor::current().restoreDefault();
        Dialogs::current().showMessage("Start M job D EN^KQMTCP\r\nAddr = " + listenAddress +
                                       "\r\nPort = " + std::to_string(callbackPort));
    }
    const std::string answer = exchangeMessage(first, connectBody);

    if (answer == kConnectAccepted) {
        if (!first.setResetOnClose())
            raiseSocketError("setsockopt (connect)");
        if (!first.close())
            raiseSocketError("closesocket");
        std::unique_ptr<TcpSocket> connection = acceptCallback(listener, serverAddress);
        if (!listener.setResetOnClose())
            raiseSocketError("setsockopt (connect)");
        if (!listener.close())
            raiseSocketError("closesocket (listening)");
        const int handle = ++lastHandle;
        connections.emplace(handle, std::move(connection));
        return handle;
    }
    if (answer == kConnectRefused) {
        // Reported at once as a refused connection, rather than leaving a dead socket for the
        // first call to trip over.
        first.setResetOnClose();
        RaiseBrokerError("connection lost", WinSockCode::ConnectionRefused);
    }
    RaiseBrokerError("NetCall", kMError);
}

std::string CallProcedure(int socket, const std::string& procedure, const std::string& version,
                          TParams& params, int timeLimitSeconds, std::string& firstPacket,
                          std::string& secondPacket) {
    state.timeLimit = timeLimitSeconds;
    // The keep-alive runs unnoticed: it never changes the cursor.
    std::optional<HourglassScope> hourglass;
    if (procedure != kKeepAliveProcedure)
        hourglass.emplace();
    const std::string reply = SendAndReceive(socket, BuildRequest(procedure, version, params));
    firstPacket = state.firstPacket;
    secondPacket = state.secondPacket;
    return reply;
}

std::string SendAndReceive(int socket, const std::string& body) {
    return exchangeMessage(connectionOrRaise(socket, "send"), body);
}

std::string ReadPacket(int socket) {
    return readPacket(connectionOrRaise(socket, "recv"));
}

void CloseConnection(int socket) {
    state.drainPending = false;
    const auto it = connections.find(socket);
    if (it == connections.end())
        return;
    HourglassScope hourglass;
    try {
        exchangeMessage(*it->second, GoodbyeBody());
    } catch (const EBrokerError&) {
        // The connection ends either way; a host that has gone has nothing to say goodbye to.
    }
    it->second->setResetOnClose();
    connections.erase(it);
}
