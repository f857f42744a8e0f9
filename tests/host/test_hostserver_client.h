#pragma once
// A small blocking client for the host's tests, written on plain POSIX sockets: it performs the
// call-back handshake by hand and sends whatever bytes a test builds, well-formed or not.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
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
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Socket& operator=(Socket&& o) noexcept {
        if (this != &o) {
            close();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }
    void reset() {
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        close();
    }

private:
    int fd_ = -1;
};

// A loopback address: 127.0.0.1 unless another of the range is given.
inline sockaddr_in loopback(std::uint16_t port, const char* address = "127.0.0.1") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Connects to the host from the loopback address source.
inline Socket connectTo(std::uint16_t port, const char* source = "127.0.0.1") {
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in from = loopback(0, source);
    const sockaddr_in a = loopback(port);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
        return {};
    return s;
}

inline bool sendAll(const Socket& s, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(s.fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// What a read of a reply brought: the bytes, and how the read ended.
struct Received {
    std::string bytes;
    bool complete = false; // ended by the byte 04 after both packets
    bool closed = false;   // the host closed the connection
    int error = 0;         // errno of a failed read
    int reads = 0;         // how many recv calls returned data
};

// True when bytes have come in that are not read yet; never waits.
inline bool hasBytes(const Socket& s) {
    pollfd p{s.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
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
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[65536];
    while (!r.complete) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{s.fd(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
        if (n < 0) {
            r.error = errno;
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
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{s.fd(), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t n = ::recv(s.fd(), buffer, sizeof buffer, 0);
        if (n <= 0)
            return true;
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
        listener = Socket(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a = loopback(0, source);
        socklen_t length = sizeof a;
        if (!first.valid() || ::bind(listener.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener.fd(), 1) != 0 ||
            ::getsockname(listener.fd(), reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return false;
        callbackPort = ntohs(a.sin_port);
        if (!sendAll(first, connectMessage(announcedAddress, callbackPort)))
            return false;
        connectReply = readReply(first);
        return connectReply.complete;
    }

    // The host's call-back, or an invalid socket when none comes within the limit.
    Socket awaitCallback(std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        pollfd p{listener.fd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
            return {};
        return Socket(::accept(listener.fd(), nullptr, nullptr));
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
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(3)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::usleep(2000);
    }
    return true;
}

} // namespace rawclient
