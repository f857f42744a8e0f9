#pragma once
// A small blocking client for the host's tests, on the network library's sockets: it performs
// the call-back handshake by hand and sends whatever bytes a test builds, well-formed or not.
// Every wait is on the steady clock, whatever clock a test of the transport installs.
#include "Socket.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace rawclient {

inline std::string lengthPrefixed(const std::string& text, int digits) {
    std::string count = std::string(static_cast<std::size_t>(digits), '0') + std::to_string(text.size());
    return count.substr(count.size() - static_cast<std::size_t>(digits)) + text;
}

inline std::string versionField(const std::string& version) {
    return "|" + std::string(1, static_cast<char>(version.size())) + version;
}

inline std::string connectMessage(const std::string& address, std::uint16_t port,
                                  const std::string& hostName = "testbox") {
    const std::string rest = versionField("1.108") +
        lengthPrefixed("TCPconnect^" + address + "^" + std::to_string(port) + "^" + hostName + "^", 5);
    return "{KQM}" + lengthPrefixed(rest, 5).substr(0, 5) + rest;
}

// One parameter item: type digit '0', '1' or '2' and its value.
using Item = std::pair<char, std::string>;

// A call request as a client writes it; listSection is appended as given.
inline std::string callMessage(const std::string& procedure, const std::string& version,
                               const std::vector<Item>& items, const std::string& listSection = "") {
    std::string paramText;
    bool hasList = false;
    for (const auto& [type, value] : items) {
        paramText += lengthPrefixed(std::string(1, type) + value, 3);
        hasList = hasList || type == '2';
    }
    const std::string procBlock =
        lengthPrefixed(std::string(hasList ? "1" : "0") + procedure + "^" + lengthPrefixed(paramText, 5), 5);
    const std::string rest = versionField(version) + lengthPrefixed("007KQM;;;;" + procBlock, 5) + listSection;
    return "{KQM}" + lengthPrefixed(rest, 5).substr(0, 5) + rest;
}

inline std::string goodbyeMessage() {
    return "{KQM}0001000005#BYE#";
}

class Socket {
public:
    Socket() = default;
    explicit Socket(std::unique_ptr<TcpSocket> socket) : socket_(std::move(socket)) {}
    bool valid() const { return socket_ && socket_->isOpen(); }
    TcpSocket& tcp() const { return *socket_; }
    void close() {
        if (socket_)
            socket_->close();
    }
    void reset() {
        if (valid())
            socket_->setResetOnClose();
        close();
    }

private:
    std::unique_ptr<TcpSocket> socket_;
};

inline Deadline within(std::chrono::milliseconds limit) {
    return Deadline::steadyAfter(limit);
}

// Connects to the host on 127.0.0.1 from the loopback address source.
inline Socket connectTo(std::uint16_t port, const char* source = "127.0.0.1") {
    auto socket = std::make_unique<TcpSocket>();
    if (!socket->create() || !socket->bind(source, 0) ||
        !socket->connect("127.0.0.1", port, within(std::chrono::seconds(5))))
        return {};
    return Socket(std::move(socket));
}

inline bool sendAll(const Socket& s, const std::string& bytes) {
    return s.valid() && s.tcp().sendAll(bytes, within(std::chrono::seconds(5)));
}

// What a read of a reply brought: the bytes, and how the read ended.
struct Received {
    std::string bytes;
    bool complete = false; // ended by the byte 04 after both packets
    bool closed = false;   // the host closed the connection
    int error = 0;         // WinSock code of a failed read
    int reads = 0;         // how many recv calls returned data
};

// True when bytes have come in that are not read yet; never waits.
inline bool hasBytes(const Socket& s) {
    return s.valid() && s.tcp().hasUnreadBytes();
}

// True when the reply in bytes is whole: two packets and a text ended by the byte 04.
inline bool replyComplete(const std::string& bytes) {
    if (bytes.empty())
        return false;
    const std::size_t first = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() < first + 2)
        return false;
    const std::size_t second = static_cast<unsigned char>(bytes[first + 1]);
    const std::size_t textStart = first + 2 + second;
    return bytes.size() > textStart && bytes.back() == '\x04';
}

// Reads until the reply is whole, the host closes, an error, or the time limit.
inline Received readReply(const Socket& s, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    Received r;
    const Deadline deadline = within(limit);
    char buffer[65536];
    while (!r.complete && s.valid()) {
        const long n = s.tcp().receive(buffer, sizeof buffer, deadline);
        if (n < 0) {
            if (lastSocketError() != WinSockCode::Interrupted) // not the time limit
                r.error = lastSocketError();
            break;
        }
        if (n == 0) {
            r.closed = true;
            break;
        }
        ++r.reads;
        r.bytes.append(buffer, static_cast<std::size_t>(n));
        r.complete = replyComplete(r.bytes);
    }
    return r;
}

// True when the host closes the connection within the limit (data before the close is ignored).
inline bool closedByPeer(const Socket& s, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const Deadline deadline = within(limit);
    char buffer[4096];
    for (;;) {
        const long n = s.tcp().receive(buffer, sizeof buffer, deadline);
        if (n == 0 || (n < 0 && lastSocketError() != WinSockCode::Interrupted))
            return true;
        if (n < 0)
            return false;
    }
}

// The client's side of the handshake, kept open so that a test can look at each step.
struct Handshake {
    Socket first;
    Socket listener;
    std::uint16_t callbackPort = 0;
    Received connectReply;

    // Connects from source, listens there for the call-back and sends the connect message
    // announcing address.
    bool start(std::uint16_t hostPort, const std::string& announcedAddress = "127.0.0.1",
               const char* source = "127.0.0.1") {
        first = connectTo(hostPort, source);
        auto socket = std::make_unique<TcpSocket>();
        std::string bound;
        if (!first.valid() || !socket->create() || !socket->bind(source, 0) || !socket->listen(1) ||
            !socket->localAddress(bound, callbackPort))
            return false;
        listener = Socket(std::move(socket));
        if (!sendAll(first, connectMessage(announcedAddress, callbackPort)))
            return false;
        connectReply = readReply(first);
        return connectReply.complete;
    }

    // The host's call-back, or an invalid socket when none comes within the limit.
    Socket awaitCallback(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        std::string peer;
        return Socket(listener.tcp().accept(within(limit), peer));
    }
};

// A connection after a completed handshake: the call-back socket.
inline Socket openSession(std::uint16_t hostPort, const char* source = "127.0.0.1") {
    Handshake h;
    if (!h.start(hostPort, source, source) || h.connectReply.bytes != std::string("\0\0accept\x04", 9))
        return {};
    h.first.reset();
    return h.awaitCallback();
}

// Sends one message on a session and reads its reply.
inline Received roundTrip(const Socket& s, const std::string& message,
                         std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    if (!sendAll(s, message))
        return {};
    return readReply(s, limit);
}

// Waits until condition holds or the limit passes; returns the condition's last value.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace rawclient
