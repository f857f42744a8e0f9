#include "WSockc.h"

#include "ConnectionTable.h"
#include "Cursor.h"
#include "Dialogs.h"
#include "Events.h"
#include "NameLookup.h"
#include "Rpcberr.h"
#include "Socket.h"
#include "WireProtocol.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kFirstTextRoom = 4096;
constexpr std::size_t kReadRoom = std::size_t(1) << 20; // the most one receive of the reply text takes
// A goodbye waits this long at most: the connection ends either way, and a host that stopped
// answering must not hold the caller for a whole further time limit.
constexpr std::chrono::seconds kGoodbyeLimit{1};

// How long one wait may last: the time limit in seconds, about a tenth of a second for 0 or less.
Clock::duration waitLimit(int seconds) {
    if (seconds <= 0)
        return std::chrono::milliseconds(100);
    return std::chrono::seconds(seconds);
}

[[noreturn]] void raiseSocketError(const std::string& action) {
    RaiseBrokerError(action, 0);
}

// Waits outside an exchange (the connect and the host's call-back) are bounded by the call time
// limit too, so that a host that never answers fails the connect instead of hanging it.
Deadline setupDeadline(bool debugMode, int timeLimit) {
    if (debugMode)
        return Deadline::never().withEvents(processMessages);
    return Deadline::at(TransportClock::now() + waitLimit(timeLimit), WinSockCode::TimedOut);
}

// Connects to the server. A server name that cannot be found fails the connect, with the
// lookup's error code; serverAddress receives the address reached.
std::unique_ptr<TcpSocket> connectToServer(const std::string& server, int port, const Deadline& deadline,
                                           std::string& serverAddress) {
    if (port < 0 || port > 65535) {
        setLastSocketError(WinSockCode::InvalidArgument);
        raiseSocketError("connect");
    }
    if (!resolveIPv4(server, serverAddress))
        raiseSocketError("connect");
    auto first = std::make_unique<TcpSocket>();
    if (!first->create())
        raiseSocketError("socket");
    if (!first->connect(serverAddress, static_cast<std::uint16_t>(port), deadline))
        raiseSocketError("connect");
    return first;
}

struct CallbackListener {
    std::unique_ptr<TcpSocket> socket;
    std::string address;
    std::uint16_t port = 0;
};

// The listener for the host's call-back sits on the interface that reaches the host, and that
// is the address the connect message announces: the address the host name resolves to may be
// one nobody listens on (a loopback alias, another interface).
CallbackListener listenForCallback(const TcpSocket& first) {
    std::string interfaceAddress;
    std::uint16_t unusedPort = 0;
    if (!first.localAddress(interfaceAddress, unusedPort))
        raiseSocketError("getsockname");
    CallbackListener listener{std::make_unique<TcpSocket>(), {}, 0};
    if (!listener.socket->create())
        raiseSocketError("socket (listening)");
    if (!listener.socket->bind(interfaceAddress, 0))
        raiseSocketError("bind");
    if (!listener.socket->localAddress(listener.address, listener.port))
        raiseSocketError("getsockname");
    if (!listener.socket->listen(1))
        raiseSocketError("listen");
    return listener;
}

// Takes the host's call-back, then closes the listener. Only the server this workstation
// reached may call back: a connection from anywhere else is dropped and the wait goes on, so
// that nobody else can slip into the session in the host's place.
std::unique_ptr<TcpSocket> takeCallback(TcpSocket& listener, const std::string& serverAddress,
                                        const Deadline& deadline) {
    std::unique_ptr<TcpSocket> callback;
    while (!callback) {
        std::string peer;
        std::unique_ptr<TcpSocket> accepted = listener.accept(deadline, peer);
        if (!accepted)
            raiseSocketError("accept");
        if (peer == serverAddress)
            callback = std::move(accepted);
        else
            accepted->setResetOnClose();
    }
    if (!listener.setResetOnClose())
        raiseSocketError("setsockopt (connect)");
    if (!listener.close())
        raiseSocketError("closesocket (listening)");
    return callback;
}

std::string workstationHostName() {
    std::string name;
    if (!localHostName(name))
        raiseSocketError("gethostname (local)");
    return officialHostName(name);
}

void receiveExactly(TcpSocket& socket, char* buffer, std::size_t size, const Deadline& deadline) {
    std::size_t received = 0;
    while (received < size) {
        const long count = socket.receive(buffer + received, size - received, deadline);
        if (count < 0)
            raiseSocketError("recv");
        if (count == 0)
            raiseSocketError("connection lost");
        received += static_cast<std::size_t>(count);
    }
}

} // namespace

// Marks an exchange as under way and sets its deadline. One started meanwhile (from an event
// handled during a wait in debug mode) is refused, as the socket layer refuses a second
// blocking call, so that two exchanges never interleave on one connection.
class BrokerConnection::Exchange {
public:
    Exchange(BrokerConnection& connection, bool goodbye) : connection_(connection) {
        if (connection.inExchange_) {
            setLastSocketError(WinSockCode::InProgress);
            raiseSocketError("send");
        }
        connection.inExchange_ = true;
        connection.exchangeUnbounded_ = connection.debugMode_ && !goodbye;
        connection.exchangeEnd_ = TransportClock::now() + (goodbye ? Clock::duration(kGoodbyeLimit)
                                                                   : waitLimit(connection.timeLimit_));
    }
    ~Exchange() { connection_.inExchange_ = false; }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

private:
    BrokerConnection& connection_;
};

BrokerConnection::BrokerConnection(std::unique_ptr<TcpSocket> socket, bool debugMode, int timeLimitSeconds)
    : socket_(std::move(socket)), debugMode_(debugMode), timeLimit_(timeLimitSeconds) {}

BrokerConnection::~BrokerConnection() {
    closeSocket();
}

std::unique_ptr<BrokerConnection> BrokerConnection::open(bool debugMode, const std::string& server, int port,
                                                         int timeLimitSeconds) {
    HourglassScope hourglass;
    SetSocketErrorSource(lastSocketError);

    const std::string hostName = workstationHostName();
    std::string serverAddress;
    std::unique_ptr<TcpSocket> first =
        connectToServer(server, port, setupDeadline(debugMode, timeLimitSeconds), serverAddress);
    CallbackListener listener = listenForCallback(*first);

    const std::string connectBody = ConnectBody(listener.address, listener.port, hostName);
    if (debugMode) {
        Cursor::current().restoreDefault();
        Dialogs::current().showMessage("Start M job D EN^KQMTCP\r\nAddr = " + listener.address +
                                       "\r\nPort = " + std::to_string(listener.port));
    }
    // The handshake is an exchange on the first socket; the call-back socket then takes its place.
    std::unique_ptr<BrokerConnection> connection(
        new BrokerConnection(std::move(first), debugMode, timeLimitSeconds));
    // A host that turns the connection away at the door may answer before it is asked: that
    // answer is its refusal, not bytes out of step.
    const std::string answer =
        connection->socket_->hasUnreadBytes() ? connection->earlyAnswer() : connection->exchange(connectBody);

    if (answer == kConnectAccepted) {
        if (!connection->socket_->setResetOnClose())
            raiseSocketError("setsockopt (connect)");
        if (!connection->socket_->close())
            raiseSocketError("closesocket");
        connection->socket_ =
            takeCallback(*listener.socket, serverAddress, setupDeadline(debugMode, timeLimitSeconds));
        return connection;
    }
    if (answer == kConnectRefused) {
        // Reported at once as a refused connection, rather than leaving a dead socket for the
        // first call to trip over.
        connection->socket_->setResetOnClose();
        RaiseBrokerError("connection lost", WinSockCode::ConnectionRefused);
    }
    RaiseBrokerError("NetCall", kMError);
}

bool BrokerConnection::isOpen() const {
    return socket_ && socket_->isOpen();
}

std::string BrokerConnection::call(const std::string& procedure, const std::string& version, TParams& params,
                                   int timeLimitSeconds, std::string& firstPacket,
                                   std::string& secondPacket) {
    timeLimit_ = timeLimitSeconds;
    // The keep-alive runs unnoticed: it never changes the cursor.
    std::optional<HourglassScope> hourglass;
    if (procedure != kKeepAliveProcedure)
        hourglass.emplace();
    std::string reply = exchange(BuildRequest(procedure, version, params));
    firstPacket = firstPacket_;
    secondPacket = secondPacket_;
    return reply;
}

std::string BrokerConnection::earlyAnswer() {
    const Exchange exchange(*this, false);
    readReply();
    return std::exchange(reply_, std::string());
}

std::string BrokerConnection::exchange(const std::string& body) {
    return exchangeWithin(body, false);
}

std::string BrokerConnection::exchangeWithin(const std::string& body, bool goodbye) {
    std::string reply;
    std::exception_ptr failure;
    {
        const Exchange exchange(*this, goodbye);
        try {
            if (!isOpen()) {
                setLastSocketError(WinSockCode::NotConnected);
                raiseSocketError("send");
            }
            // A late reply is read and discarded first, within this exchange's time limit: one
            // that never comes fails this exchange before anything is sent, and stays due,
            // instead of hanging the caller or being paired with the next request.
            if (drainPending_) {
                readReply();
                reply_ = std::string();
                drainPending_ = false;
            }
            if (socket_->hasUnreadBytes())
                failProtocol("send (bytes from the host that no request asked for)",
                             WinSockCode::ConnectionAborted);
            if (!socket_->sendAll(kMessagePrefix + body, exchangeDeadline()))
                raiseSocketError("send");
            readReply();
            reply = std::move(reply_);
            reply_ = std::string();
        } catch (const EBrokerError& error) {
            if (error.Code == WinSockCode::Interrupted)
                drainPending_ = true;
            failure = std::current_exception();
        }
    }
    if (closeDeferred_) {
        // Closed from an event handled while this exchange waited: the close happens now.
        closeDeferred_ = false;
        close();
    }
    if (failure)
        std::rethrow_exception(failure);
    CheckHostError(reply);
    return reply;
}

// Reads one whole reply, continuing one that an earlier, cut-off exchange began: the packets
// with their length bytes (for two empty packets, both length bytes in one receive), then the
// text straight into the string that is returned, sized ahead for a reply as long as the last
// one. The end byte is looked for anywhere in what has come; bytes after it belong to no
// request, so they end the connection.
void BrokerConnection::readReply() {
    if (!replyStarted_) {
        replyStarted_ = true;
        header_.clear();
        textStarted_ = false;
        received_ = 0;
    }
    while (!textStarted_)
        receivePackets();
    for (;;) {
        if (received_ == reply_.size())
            makeReadRoom();
        const std::size_t before = received_;
        received_ += receiveSome(&reply_[received_], reply_.size() - received_);
        const void* end = std::memchr(&reply_[before], kReplyEnd, received_ - before);
        if (!end)
            continue;
        const auto textSize = static_cast<std::size_t>(static_cast<const char*>(end) - reply_.data());
        replyStarted_ = false;
        if (received_ > textSize + 1)
            failProtocol("recv (bytes after the end of the reply)", WinSockCode::ConnectionAborted);
        reply_.resize(textSize);
        lastReplySize_ = textSize;
        return;
    }
}

// Room for the next receive, straight in the reply text. Its capacity doubles, but never past the
// limit and the end byte, and only the bytes of one read at a time are added to its size (and so
// touched), so that a reply that never ends holds about the limit: a string left to grow itself
// would double past the limit and fill all of that doubled room with the copy.
void BrokerConnection::makeReadRoom() {
    if (received_ > kMaxReplyBytes)
        failProtocol("recv (reply longer than " + std::to_string(kMaxReplyBytes) + " bytes)",
                     WinSockCode::MessageTooLong);
    if (reply_.empty() || received_ == reply_.capacity()) {
        std::size_t room = std::max(kFirstTextRoom, lastReplySize_ + 1);
        if (!reply_.empty())
            room = 2 * reply_.capacity() >= kMaxReplyBytes ? kMaxReplyBytes + 1 : 2 * reply_.capacity();
        std::string grown;
        grown.reserve(room);
        grown.append(reply_.data(), received_);
        reply_.swap(grown);
    }
    reply_.resize(std::min(reply_.capacity(), received_ + kReadRoom));
}

// Receives the two length-prefixed packets, never more: what follows them is the text.
void BrokerConnection::receivePackets() {
    std::size_t needed = 2; // the first length byte, and the second when the first packet is empty
    if (!header_.empty()) {
        const std::size_t secondAt = 1 + static_cast<unsigned char>(header_[0]);
        needed = header_.size() <= secondAt ? secondAt + 1
                                            : secondAt + 1 + static_cast<unsigned char>(header_[secondAt]);
    }
    if (header_.size() == needed) {
        const std::size_t secondAt = 1 + static_cast<unsigned char>(header_[0]);
        firstPacket_.assign(header_, 1, secondAt - 1);
        secondPacket_.assign(header_, secondAt + 1, std::string::npos);
        textStarted_ = true;
        return;
    }
    char bytes[512];
    header_.append(bytes, receiveSome(bytes, needed - header_.size()));
}

std::size_t BrokerConnection::receiveSome(char* into, std::size_t size) {
    const long count = socket_->receive(into, size, exchangeDeadline());
    if (count < 0)
        raiseSocketError("recv");
    if (count == 0)
        raiseSocketError("connection lost");
    return static_cast<std::size_t>(count);
}

Deadline BrokerConnection::exchangeDeadline() const {
    if (exchangeUnbounded_)
        return Deadline::never().withEvents(processMessages);
    return Deadline::at(exchangeEnd_);
}

// The connection is out of step with the host: nothing it carries can be paired with a request
// any more, so it is ended at once and counts as lost.
void BrokerConnection::failProtocol(const std::string& action, int code) {
    drainPending_ = false;
    replyStarted_ = false;
    reply_ = std::string();
    closeSocket();
    RaiseBrokerError(action, code);
}

std::string BrokerConnection::readPacket() {
    if (!isOpen()) {
        setLastSocketError(WinSockCode::NotConnected);
        raiseSocketError("recv");
    }
    const Deadline deadline = inExchange_ ? exchangeDeadline() : Deadline::never();
    unsigned char size = 0;
    receiveExactly(*socket_, reinterpret_cast<char*>(&size), 1, deadline);
    std::string text(size, '\0');
    receiveExactly(*socket_, text.data(), size, deadline);
    return text;
}

void BrokerConnection::close() noexcept {
    if (inExchange_) {
        closeDeferred_ = true;
        return;
    }
    if (!isOpen())
        return;
    try {
        HourglassScope hourglass;
        exchangeWithin(GoodbyeBody(), true);
    } catch (...) {
        // The connection ends either way; a host that has gone has nothing to say goodbye to.
    }
    closeSocket();
}

void BrokerConnection::closeSocket() noexcept {
    if (!isOpen())
        return;
    socket_->setResetOnClose();
    socket_->close();
}

namespace {

std::shared_ptr<BrokerConnection> connectionOrRaise(int handle, const std::string& action) {
    std::shared_ptr<BrokerConnection> connection = connectionTable().find(handle);
    if (!connection) {
        setLastSocketError(WinSockCode::NotSocket);
        raiseSocketError(action);
    }
    return connection;
}

} // namespace

int OpenConnection(bool debugMode, const std::string& server, int port, int timeLimitSeconds) {
    return connectionTable().add(BrokerConnection::open(debugMode, server, port, timeLimitSeconds));
}

std::string CallProcedure(int socket, const std::string& procedure, const std::string& version,
                          TParams& params, int timeLimitSeconds, std::string& firstPacket,
                          std::string& secondPacket) {
    return connectionOrRaise(socket, "send")
        ->call(procedure, version, params, timeLimitSeconds, firstPacket, secondPacket);
}

std::string SendAndReceive(int socket, const std::string& body) {
    return connectionOrRaise(socket, "send")->exchange(body);
}

std::string ReadPacket(int socket) {
    return connectionOrRaise(socket, "recv")->readPacket();
}

void CloseConnection(int socket) {
    if (const std::shared_ptr<BrokerConnection> connection = connectionTable().take(socket))
        connection->close();
}

bool ConnectionIsOpen(int socket) {
    const std::shared_ptr<BrokerConnection> connection = connectionTable().find(socket);
    return connection && connection->isOpen();
}
