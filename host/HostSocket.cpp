/*
 * Wraps non-blocking sockets so that callers see blocking calls, each able to end early through a
 * shared stop pipe. Reads and writes try the system call first and go to waitFor only when the
 * kernel has nothing to give or take; waitFor polls the socket together with the pipe. Deadlines
 * are absolute time points, so several waits within one call share one time budget. A HostSocket
 * owns its descriptor but only points at its StopSignal, which has to outlive it.
 */
#include "HostSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvikhost {

namespace {

void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A poll timeout: the milliseconds left (at most a day, polled again after that), -1 for none.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    // Tested before the subtraction, because the largest time point stands for no limit and not
    // for a moment to count down to.
    if (deadline == kNoDeadline)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The clamp comes before the cast: a day is 86400000 ms, which fits an int, while a deadline
    // months away would not. A deadline already past gives 0, so poll still looks once without
    // waiting.
    constexpr std::chrono::milliseconds kLongestPoll = std::chrono::hours(24);
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kLongestPoll).count());
}

} // namespace

StopSignal::StopSignal() {
    int fds[2];
    // When the pipe cannot be made both descriptors stay -1, and valid() is how the owner finds
    // out.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFd_ = fds[0];
        writeFd_ = fds[1];
    }
}

StopSignal::~StopSignal() {
    if (readFd_ >= 0)
        ::close(readFd_);
    if (writeFd_ >= 0)
        ::close(writeFd_);
}

void StopSignal::fire() {
    // The byte is never read: the pipe stays readable, so every later poll sees the signal too.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(writeFd_, &byte, 1);
}

bool StopSignal::wait(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd p{readFd_, POLLIN, 0};
        const int n = ::poll(&p, 1, remainingMs(deadline));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        // An error other than an interrupted poll counts as fired, so a caller looping on this
        // wait ends instead of spinning.
        if (errno != EINTR)
            return true;
    }
}

HostSocket::HostSocket(int fd, const StopSignal& stop) : fd_(fd), stop_(&stop) {
    setNonBlocking(fd_);
}

HostSocket::~HostSocket() {
    close();
}

HostSocket::HostSocket(HostSocket&& other) noexcept : fd_(other.fd_), stop_(other.stop_) {
    // Leaves the source without a descriptor, so that its destructor does not close the one just
    // taken over.
    other.fd_ = -1;
}

HostSocket& HostSocket::operator=(HostSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        stop_ = other.stop_;
        other.fd_ = -1;
    }
    return *this;
}

HostSocket HostSocket::connectTo(std::uint32_t addressNetworkOrder, std::uint16_t port,
                                 const StopSignal& stop, std::chrono::milliseconds timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    // From here the descriptor has an owner, so every early return below closes it.
    HostSocket socket(fd, stop);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = addressNetworkOrder;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
        return socket;
    // A non-blocking connect normally reports EINPROGRESS and finishes in the background; other
    // errors are final.
    if (errno != EINPROGRESS)
        return {};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd p[2] = {{fd, POLLOUT, 0}, {stop.fd(), POLLIN, 0}};
    for (;;) {
        const int n = ::poll(p, 2, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        // A connect that completed counts even when stop fired meanwhile: the peer has it.
        if (n <= 0 || (p[0].revents == 0 && (p[1].revents & POLLIN)))
            return {};
        break;
    }
    // The socket also polls as ready when the connect failed, so only SO_ERROR tells success from,
    // say, a refused connection.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return {};
    return socket;
}

bool HostSocket::waitFor(short events, Deadline deadline) {
    pollfd p[2] = {{fd_, events, 0}, {stop_->fd(), POLLIN, 0}};
    for (;;) {
        const int n = ::poll(p, 2, remainingMs(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        // Also reached when less than a millisecond is left: that rounds down to a timeout of 0,
        // and the loop polls again until the deadline has really passed.
        if (n == 0 && std::chrono::steady_clock::now() < deadline)
            continue; // the longest poll ended, the deadline has not
        // The stop signal wins here even when the socket is ready too, unlike in connectTo, so a
        // busy peer cannot hold up a stop once a call waits.
        if (n <= 0 || (p[1].revents & POLLIN))
            return false;
        return true; // readiness or an error condition: the next call reports which
    }
}

// Bytes are appended as they arrive, so after a false result out may hold part of the data. A
// count of 0 succeeds without touching the socket.
bool HostSocket::readExact(std::size_t count, std::string& out, Deadline deadline) {
    char buffer[16384];
    while (count > 0 && fd_ >= 0) {
        // Never asks for more than is still missing, so bytes of the next message stay in the
        // kernel. For a count of 20000 the first request is for 16384 bytes and, if that is
        // filled, the second for 3616.
        const std::size_t want = count < sizeof buffer ? count : sizeof buffer;
        const ssize_t n = ::recv(fd_, buffer, want, 0);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            count -= static_cast<std::size_t>(n);
        } else if (n == 0) {
            return false;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(POLLIN, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return count == 0;
}

bool HostSocket::writeAll(const std::string& data, Deadline deadline) {
    std::size_t sent = 0;
    while (sent < data.size() && fd_ >= 0) {
        // send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a write to a
        // closed peer into an error; without it SIGPIPE would end the process by default.
        const ssize_t n = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n >= 0) {
            sent += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(POLLOUT, deadline))
                return false;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return sent == data.size();
}

void HostSocket::discardReceived() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = fd_ >= 0 ? ::recv(fd_, buffer, sizeof buffer, 0) : 0;
        // An empty socket reports EAGAIN, which ends the loop; this relies on the descriptor being
        // non-blocking. An invalid socket is treated like a closed peer.
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
    }
}

std::uint32_t HostSocket::peerAddress() const {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return 0;
    return peer.sin_addr.s_addr;
}

void HostSocket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close harmless: the number may already belong to another descriptor in
        // the process.
        fd_ = -1;
    }
}

void HostSocket::reset() {
    if (fd_ >= 0) {
        // Lingering on with a time of zero makes the close drop unsent data and send a reset, so
        // it has to be set before close().
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close();
}

} // namespace tarvikhost
