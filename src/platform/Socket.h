#pragma once
// The broker transport's TCP socket: IPv4 stream sockets whose every blocking wait ends at a
// deadline, with failures reported as WinSock error codes, so that the broker's error texts read
// the same on every system. This header is the interface; Socket.cpp is the POSIX
// implementation (poll on non-blocking sockets), and a WinSock file would replace it alone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace WinSockCode {
constexpr int None = 0;
constexpr int Interrupted = 10004;     // WSAEINTR: a wait was cut off at its deadline
constexpr int InvalidArgument = 10022; // WSAEINVAL
constexpr int InProgress = 10036;      // WSAEINPROGRESS: a blocking call is already under way
constexpr int NotSocket = 10038;       // WSAENOTSOCK
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostNotFound = 11001;
} // namespace WinSockCode

// The clock every deadline is measured on: the steady clock, unless a test installs its own to
// let time pass without waiting for it. While another clock is installed, waits are cut into
// short slices so that a jump of that clock is noticed.
class TransportClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using Source = time_point (*)();
    static time_point now();
    static void install(Source source); // nullptr: the steady clock again
    static bool replaced();
};

// When a blocking wait must give up, and the code it fails with then.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    static Deadline never();
    static Deadline at(Clock::time_point when, int expiryCode = WinSockCode::Interrupted);
    static Deadline after(std::chrono::milliseconds span, int expiryCode = WinSockCode::Interrupted);

    // Lets pending events be handled while waiting, as a blocking socket without a time limit
    // does on the desktop.
    Deadline withEvents() const;

    bool isNever() const { return never_; }
    bool expired() const;
    int expiryCode() const { return expiryCode_; }
    bool handlesEvents() const { return events_; }
    // Milliseconds left, rounded up so that a wait never ends early, and at most the longest
    // wait poll can take; -1 when never.
    int remainingMs() const;

private:
    Deadline() = default;
    Clock::time_point when_{};
    int expiryCode_ = WinSockCode::Interrupted;
    bool never_ = true;
    bool events_ = false;
};

class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket(); // closes
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Every operation returns false (or -1, or nullptr) on failure and leaves the WinSock code
    // in lastSocketError().
    bool create();
    bool connect(const std::string& dottedAddress, std::uint16_t port, const Deadline& deadline);
    bool bind(const std::string& dottedAddress, std::uint16_t port);
    bool listen(int backlog);
    // One incoming connection; peerAddress receives the caller's dotted address.
    std::unique_ptr<TcpSocket> accept(const Deadline& deadline, std::string& peerAddress);
    bool localAddress(std::string& dottedAddress, std::uint16_t& port) const;
    bool setResetOnClose(); // linger on with 0 seconds: close sends a reset
    bool close();

    // Writes all bytes with one send call, repeated only for the rest of a partial send.
    bool sendAll(const std::string& bytes, const Deadline& deadline);
    // Waits for data and reads up to size bytes: the count, 0 when the peer has closed the
    // connection, -1 on failure.
    long receive(char* buffer, std::size_t size, const Deadline& deadline);
    // True when bytes have come in that nobody has read yet; never waits.
    bool hasUnreadBytes() const;

    bool isOpen() const { return native_ >= 0; }

private:
    explicit TcpSocket(std::intptr_t native) : native_(native) {}
    std::intptr_t native_ = -1;
};

// The WinSock code of this thread's last failed socket operation (like WSAGetLastError).
int lastSocketError();
void setLastSocketError(int code);

// The WinSock code for an errno value; values without a counterpart keep their own number.
int winSockCodeForErrno(int errnoValue);
// The WinSock code for a getaddrinfo result (errnoValue is read for EAI_SYSTEM).
int winSockCodeForLookup(int lookupResult, int errnoValue);

// The first IPv4 address of a name in dotted form; a dotted address is taken as it is.
bool resolveIPv4(const std::string& name, std::string& dottedAddress);
// The workstation's own host name.
bool localHostName(std::string& name);
// The official (canonical) name the lookup gives for a host name, or the name itself when the
// lookup gives none.
std::string officialHostName(const std::string& name);
