/*
 * Plays the server end of a line protocol inside the test process, on a loopback TCP port or a
 * Unix socket path. One thread accepts connections and starts another for each, which records the
 * request line, sends the fixed reply and waits for the client to leave. The threads share the
 * requests, the flags and the closed count under one mutex, and one condition variable announces
 * changes to waiting tests and to replies held back until release.
 */
#include "test_sso_support.h"

#include "AuthProxyLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace ssotest {

namespace {

// Port 0 in the zeroed address lets the system pick a free port, which getsockname then reads
// back.
int boundTcpSocket(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

// Binds a port and gives it up again, for a number on which nothing listens.
int closedPort() {
    int port = 0;
    ::close(boundTcpSocket(port));
    return port;
}

FakeProxy::FakeProxy(const std::string& socketPath, std::string reply, Mode mode)
    : path_(socketPath), reply_(std::move(reply)), mode_(mode) {
    if (path_.empty()) {
        listener_ = boundTcpSocket(port_);
    } else {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ::listen(listener_, 8);
    // Started last, once the socket listens, so a client can connect as soon as the constructor
    // returns.
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeProxy::~FakeProxy() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    // The acceptor ends first because it alone adds to threads_; after that the list can be walked
    // without the lock.
    acceptor_.join();
    for (std::thread& thread : threads_)
        thread.join();
    ::close(listener_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

void FakeProxy::acceptLoop() {
    for (;;) {
        // The 50 ms limit lets the loop notice stopping_ even when no client comes.
        pollfd entry{listener_, POLLIN, 0};
        if (::poll(&entry, 1, 50) < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_)
                return;
        }
        if (!(entry.revents & POLLIN))
            continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, fd] { serve(fd); });
    }
}

void FakeProxy::serve(int fd) {
    sso::Link link(fd);
    try {
        const std::optional<std::string> request = link.readLine(std::chrono::seconds(5));
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A connection that brings no line is recorded as an empty request.
            requests_.push_back(request.value_or(""));
            changed_.notify_all();
            if (mode_ == Mode::WhenReleased)
                changed_.wait(lock, [this] { return released_; });
            // A reply still held back when the proxy is destroyed is never sent, and that
            // connection is not counted as closed.
            if (stopping_ && mode_ == Mode::WhenReleased)
                return;
        }
        link.writeLine(reply_, std::chrono::seconds(5));
        link.readLine(std::chrono::seconds(40)); // until the client lets go
    } catch (const sso::LinkError&) {
    }
    // Reached after a link error as well, so broken connections count as closed.
    std::lock_guard<std::mutex> lock(mutex_);
    ++closed_;
    changed_.notify_all();
}

void FakeProxy::release() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

std::vector<std::string> FakeProxy::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

bool FakeProxy::waitForClosedConnections(int n, int limitMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(limitMs), [this, n] { return closed_ >= n; });
}

} // namespace ssotest
