#pragma once
// The host's side of a connection: a socket of the network library whose every wait also ends
// when the server's stop signal fires, so that stop() never hangs on a silent peer, or when the
// connection's own signal does (its place was taken). Waits are
// measured on the steady clock: a test that moves the transport's clock moves the client's
// time, not the host's.
#include "Deadline.h"
#include "Socket.h"
#include "StopSignal.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvikhost {

class HostSocket {
public:
    HostSocket() = default;
    HostSocket(std::unique_ptr<TcpSocket> socket, const StopSignal& stop, const StopSignal* own = nullptr);

    // Connects to address:port within timeout; an invalid socket on failure or stop.
    static HostSocket connectTo(const std::string& dottedAddress, std::uint16_t port, const StopSignal& stop,
                                const StopSignal* own, std::chrono::milliseconds timeout);

    bool valid() const { return socket_ && socket_->isOpen(); }
    // Appends exactly count bytes to out; false when the peer closed, on error, on stop or when
    // the deadline passes first.
    bool readExact(std::size_t count, std::string& out, const Deadline& deadline = Deadline::never());
    // Writes all of data; false on error, on stop or when the deadline passes first.
    bool writeAll(const std::string& data, const Deadline& deadline = Deadline::never());
    // Reads and drops whatever has arrived, without waiting.
    void discardReceived();
    // The peer's dotted IPv4 address; empty when unknown.
    std::string peerAddress() const;

    void close();
    void reset(); // closes so that the peer sees a connection reset

private:
    Deadline orStop(const Deadline& deadline) const;

    std::unique_ptr<TcpSocket> socket_;
    const StopSignal* stop_ = nullptr;
    const StopSignal* own_ = nullptr;
};

} // namespace tarvikhost
