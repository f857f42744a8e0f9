#pragma once
// The host's TCP sockets: non-blocking underneath and blocking to their user, with every wait
// also ending when the server's stop signal fires, so that stop() never hangs on a silent peer.
#include <chrono>
#include <cstdint>
#include <string>

struct sockaddr_in;

namespace tarvikhost {

// A one-way latch that every waiting socket of a server polls next to its own descriptor.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool valid() const { return readFd_ >= 0; }
    int fd() const { return readFd_; }
    void fire();
    // Waits up to timeout; true when the signal fired (now or earlier).
    bool wait(std::chrono::milliseconds timeout) const;

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// When a wait gives up; kNoDeadline waits until the peer, an error or the stop signal ends it.
using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

class HostSocket {
public:
    HostSocket() = default;
    HostSocket(int fd, const StopSignal& stop); // takes ownership of fd and makes it non-blocking
    ~HostSocket();
    HostSocket(HostSocket&& other) noexcept;
    HostSocket& operator=(HostSocket&& other) noexcept;
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;

    // Connects to address:port within timeout; an invalid socket on failure or stop.
    static HostSocket connectTo(std::uint32_t addressNetworkOrder, std::uint16_t port,
                                const StopSignal& stop, std::chrono::milliseconds timeout);

    bool valid() const { return fd_ >= 0; }
    // Appends exactly count bytes to out; false when the peer closed, on error, on stop or when
    // the deadline passes first.
    bool readExact(std::size_t count, std::string& out, Deadline deadline = kNoDeadline);
    // Writes all of data; false on error, on stop or when the deadline passes first.
    bool writeAll(const std::string& data, Deadline deadline = kNoDeadline);
    // Reads and drops whatever has arrived, without waiting.
    void discardReceived();
    // The peer's IPv4 address in network byte order; 0 when unknown.
    std::uint32_t peerAddress() const;

    void close();
    void reset(); // closes with SO_LINGER 0, so that the peer sees a connection reset

private:
    bool waitFor(short events, Deadline deadline);

    int fd_ = -1;
    const StopSignal* stop_ = nullptr;
};

} // namespace tarvikhost
