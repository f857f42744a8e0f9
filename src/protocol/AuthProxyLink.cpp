/*
 * Carries single text lines over a stream socket, with deadlines. connectLocal or connectTcp
 * yields a connected Link; writeLine then sends a line and readLine collects the answer, both
 * polling through waitFor before a non-blocking call. A limit becomes one fixed end time at the
 * start of a call, so retries share it instead of restarting it. Bytes received past a line's end
 * stay in buffer_ for the next readLine.
 */
#include "AuthProxyLink.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

namespace sso {

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until fd is ready for events; false at the deadline.
bool waitFor(int fd, short events, Clock::time_point end) {
    // An error or hang-up on the socket also counts as ready, and the caller's next socket call
    // brings it to light. Past the deadline the wait is 0 ms, so a descriptor that is ready by
    // then still returns true.
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, remainingMs(end));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        // A signal only interrupts the wait; the loop polls again with the time that is left.
        if (errno != EINTR)
            throw LinkError(std::string("poll failed: ") + std::strerror(errno));
    }
}

} // namespace

std::string localProxySocketPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    // An unset and an empty variable both give an empty path, which connectLocal refuses.
    return dir && *dir ? std::string(dir) + "/tarvik-authproxy.socket" : std::string();
}

Link::~Link() {
    if (fd_ >= 0)
        ::close(fd_);
}

Link& Link::operator=(Link&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far must be closed before it is overwritten, or it would leak.
        // release() then leaves -1 in other, so its destructor closes nothing.
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.release();
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

int Link::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

Link Link::connectLocal(const std::string& path) {
    sockaddr_un address{};
    // The length must stay below sizeof sun_path because the copy below includes the terminating
    // NUL.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw LinkError("no usable socket path for the local proxy");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Link link(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (link.fd() < 0 || ::connect(link.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw LinkError("cannot connect to " + path + ": " + std::strerror(errno));
    return link;
}

Link Link::connectTcp(const std::string& host, int port, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        status != 0)
        throw LinkError("cannot resolve " + host + ": " + ::gai_strerror(status));
    std::string failure = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        Link link(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (link.fd() < 0)
            continue;
        // On a non-blocking socket EINPROGRESS means the attempt is under way. Other errors move
        // on to the next address, and Link's destructor closes this socket.
        if (::connect(link.fd(), a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            failure = std::strerror(errno);
            continue;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (!waitFor(link.fd(), POLLOUT, end)) {
            failure = "timed out";
            continue;
        }
        // Being writable only means that the attempt has ended; SO_ERROR tells whether it
        // succeeded.
        if (::getsockopt(link.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            failure = std::strerror(error);
            continue;
        }
        ::freeaddrinfo(found);
        return link;
    }
    ::freeaddrinfo(found);
    throw LinkError("cannot connect to " + host + ":" + std::to_string(port) + ": " + failure);
}

void Link::writeLine(const std::string& line, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    const std::string bytes = line + "\n";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd_, POLLOUT, end))
            throw LinkError("timed out while sending");
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE. One call may
        // take only part of the bytes: after 12 of 20, the next round sends 8 from offset 12.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw LinkError(std::string("cannot send: ") + std::strerror(errno));
        sent += n > 0 ? std::size_t(n) : 0;
    }
}

std::optional<std::string> Link::readLine(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        // The buffer is searched before any wait: if one chunk brought two lines, the second is
        // returned by the next call without touching the socket.
        const std::size_t at = buffer_.find('\n');
        if (at != std::string::npos) {
            std::string line = buffer_.substr(0, at);
            buffer_.erase(0, at + 1);
            return line;
        }
        if (buffer_.size() > kMaxLineLength)
            throw LinkError("the line is too long");
        if (!waitFor(fd_, POLLIN, end))
            throw LinkError("timed out while waiting for an answer");
        char chunk[512];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0)
            return std::nullopt;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            throw LinkError(std::string("cannot receive: ") + std::strerror(errno));
        if (n > 0)
            buffer_.append(chunk, std::size_t(n));
    }
}

} // namespace sso
