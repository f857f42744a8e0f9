#pragma once
// Stream sockets whose every blocking wait ends at a Deadline, with failures reported as WinSock
// codes in lastSocketError(): TCP over IPv4 and local (Unix-domain) sockets, whose peer the
// kernel names. Every operation returns false (or -1, or nullptr) on failure.
#include "Deadline.h"
#include "WinSockCodes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A listen backlog as long as the system allows: it takes its own maximum in place of a longer one.
constexpr int kLongestBacklog = 0x7fffffff;

class StreamSocket {
public:
    virtual ~StreamSocket(); // closes
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    bool listen(int backlog);
    bool setResetOnClose(); // linger on with 0 seconds: close sends a reset
    bool close();

    // Writes all bytes with one send call, repeated only for the rest of a partial send.
    bool sendAll(const std::string& bytes, const Deadline& deadline);
    // Waits for data and reads up to size bytes: the count, 0 when the peer has closed the
    // connection, -1 on failure.
    long receive(char* buffer, std::size_t size, const Deadline& deadline);
    // True when bytes have come in that nobody has read yet; never waits.
    bool hasUnreadBytes() const;
    // Reads and drops whatever has arrived, without waiting.
    void discardReceived();

    bool isOpen() const { return native_ >= 0; }
    std::intptr_t native() const { return native_; }

protected:
    StreamSocket() = default;
    explicit StreamSocket(std::intptr_t native) : native_(native) {}
    bool open(int family);
    // The next incoming connection's descriptor, or -1; address receives what the system says
    // of the caller.
    std::intptr_t acceptNative(const Deadline& deadline, void* address, unsigned addressSize);
    bool connectNative(const void* address, unsigned addressSize, const Deadline& deadline);

    std::intptr_t native_ = -1;
};

class TcpSocket : public StreamSocket {
public:
    TcpSocket() = default;

    bool create();
    bool connect(const std::string& dottedAddress, std::uint16_t port, const Deadline& deadline);
    bool setReuseAddress(); // a listener may bind a port whose old connections still linger
    bool bind(const std::string& dottedAddress, std::uint16_t port);
    // One incoming connection; peerAddress receives the caller's dotted address.
    std::unique_ptr<TcpSocket> accept(const Deadline& deadline, std::string& peerAddress);
    bool localAddress(std::string& dottedAddress, std::uint16_t& port) const;
    bool peerAddress(std::string& dottedAddress) const;

private:
    explicit TcpSocket(std::intptr_t native) : StreamSocket(native) {}
};

// A local socket's peer: the account the kernel names for the other end.
class LocalSocket : public StreamSocket {
public:
    LocalSocket() = default;

    bool create();
    bool connect(const std::string& path, const Deadline& deadline);
    // Binds to path with a socket file that only this account may use.
    bool bind(const std::string& path);
    std::unique_ptr<LocalSocket> accept(const Deadline& deadline);
    // The account id of the process at the other end, as the kernel saw it connect.
    bool peerAccount(std::uint32_t& accountId) const;

private:
    explicit LocalSocket(std::intptr_t native) : StreamSocket(native) {}
};

// Waits until one of the sockets (listeners included) has something to read; its index, or -1
// with the deadline's code (or the error) when none has by then.
int waitReadable(const std::vector<const StreamSocket*>& sockets, const Deadline& deadline);
