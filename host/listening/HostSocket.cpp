/*
 * Wraps a TCP socket so that each connect, read and write ends at its deadline or as soon as a
 * stop signal fires, the server's or the connection's own. Both signals are held by pointer and
 * must outlive the socket's use.
 */
#include "HostSocket.h"

#include <algorithm>

namespace tarvikhost {

HostSocket::HostSocket(std::unique_ptr<TcpSocket> socket, const StopSignal& stop, const StopSignal* own)
    : socket_(std::move(socket)), stop_(&stop), own_(own) {}

HostSocket HostSocket::connectTo(const std::string& dottedAddress, std::uint16_t port, const StopSignal& stop,
                                 const StopSignal* own, std::chrono::milliseconds timeout) {
    HostSocket connection(std::make_unique<TcpSocket>(), stop, own);
    if (!connection.socket_->create() ||
        !connection.socket_->connect(dottedAddress, port, connection.orStop(Deadline::steadyAfter(timeout))))
        return {};
    return connection;
}

// The connection's own signal is optional; null leaves the server's alone.
Deadline HostSocket::orStop(const Deadline& deadline) const {
    return own_ ? deadline.orStop(*stop_).orStop(*own_) : deadline.orStop(*stop_);
}

// Appends to out, and on failure the bytes that came before it stay there. A count of 40000 takes
// at least three reads, of at most 16384, 16384 and 7232 bytes.
bool HostSocket::readExact(std::size_t count, std::string& out, const Deadline& deadline) {
    char buffer[16384];
    while (count > 0 && valid()) {
        const long n = socket_->receive(buffer, std::min(count, sizeof buffer), orStop(deadline));
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<std::size_t>(n));
        count -= static_cast<std::size_t>(n);
    }
    return count == 0;
}

bool HostSocket::writeAll(const std::string& data, const Deadline& deadline) {
    return valid() && socket_->sendAll(data, orStop(deadline));
}

void HostSocket::discardReceived() {
    if (valid())
        socket_->discardReceived();
}

std::string HostSocket::peerAddress() const {
    std::string address;
    if (!valid() || !socket_->peerAddress(address))
        return {};
    return address;
}

void HostSocket::close() {
    if (socket_)
        socket_->close();
}

// The option must be set before the close, which acts on it.
void HostSocket::reset() {
    if (valid())
        socket_->setResetOnClose();
    close();
}

} // namespace tarvikhost
