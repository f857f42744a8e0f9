/*
 * Plays an authentication proxy on threads of its own: one accepts connections until the stop
 * signal fires, and each connection gets a thread that records one request and sends the scripted
 * reply. A mutex guards the requests, the flags and the count of closed connections, and a single
 * condition variable announces their changes. Destruction has to wake held requests before it can
 * join their threads.
 */
#include "test_sso_support.h"

#include "AuthProxyLink.h"

#include <chrono>
#include <cstdio>

namespace ssotest {

namespace {

std::unique_ptr<TcpSocket> boundTcpSocket(int& port) {
    auto socket = std::make_unique<TcpSocket>();
    std::string address;
    std::uint16_t bound = 0;
    socket->create();
    socket->bind("127.0.0.1", 0);
    socket->localAddress(address, bound);
    port = bound;
    return socket;
}

} // namespace

int closedPort() {
    int port = 0;
    // The returned socket is destroyed at the end of this statement, which frees the port again
    // while its number stays known.
    boundTcpSocket(port);
    return port;
}

FakeProxy::FakeProxy(const std::string& socketPath, std::string reply, Mode mode)
    : path_(socketPath), reply_(std::move(reply)), mode_(mode) {
    if (path_.empty()) {
        listener_ = boundTcpSocket(port_);
    } else {
        auto local = std::make_unique<LocalSocket>();
        local->create();
        local->bind(path_);
        listener_ = std::move(local);
    }
    listener_->listen(8);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeProxy::~FakeProxy() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        released_ = true;
    }
    changed_.notify_all();
    stop_.fire();
    // The acceptor is joined first because it adds to threads_. After that the loop needs no lock,
    // and holding one would block the connection threads, which take the mutex to finish.
    acceptor_.join();
    for (std::thread& thread : threads_)
        thread.join();
    listener_->close();
    if (!path_.empty())
        std::remove(path_.c_str());
}

void FakeProxy::acceptLoop() {
    const Deadline untilStopped = Deadline::never().orStop(stop_);
    for (;;) {
        std::unique_ptr<StreamSocket> client;
        if (path_.empty()) {
            std::string peer;
            client = static_cast<TcpSocket&>(*listener_).accept(untilStopped, peer);
        } else {
            client = static_cast<LocalSocket&>(*listener_).accept(untilStopped);
        }
        if (!client)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, socket = std::move(client)]() mutable { serve(std::move(socket)); });
    }
}

void FakeProxy::serve(std::unique_ptr<StreamSocket> client) {
    sso::Link link(std::move(client));
    try {
        const std::optional<std::string> request = link.readLine(std::chrono::seconds(5));
        {
            std::unique_lock<std::mutex> lock(mutex_);
            requests_.push_back(request.value_or(""));
            changed_.notify_all();
            // Waiting gives up the mutex, so requests() and release() still work while a reply is
            // held.
            if (mode_ == Mode::WhenReleased)
                changed_.wait(lock, [this] { return released_; });
            // When the destructor did the waking, the connection ends without a reply and is not
            // counted as closed.
            if (stopping_ && mode_ == Mode::WhenReleased)
                return;
        }
        link.writeLine(reply_, std::chrono::seconds(5));
        link.readLine(std::chrono::seconds(40)); // until the client lets go
    } catch (const sso::LinkError&) {
    }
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
