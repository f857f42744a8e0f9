/*
 * Runs a listening socket with one accept thread and a list of worker threads. start() builds the
 * signal and the socket in locals and moves them into the members once nothing can fail any more,
 * so a failed start leaves the object as it was. The accept loop passes each socket to the
 * caller's callback, and stop() fires the signal and joins the threads in an order that keeps what
 * they use alive. A non-null listener_ is what marks the server as running.
 */
#include "ServerThreads.h"

#include "NameLookup.h"

namespace tarvikhost {

ServerThreads::~ServerThreads() {
    stop();
}

bool ServerThreads::start(const std::string& address, std::uint16_t port, Accepted accepted,
                          std::string& error) {
    if (listener_) {
        error = "already listening";
        return false;
    }
    std::string bindAddress;
    if (!resolveIPv4(address, bindAddress)) {
        error = "cannot resolve " + address;
        return false;
    }
    auto stopSignal = std::make_unique<StopSignal>();
    if (!stopSignal->valid()) {
        error = "cannot make the stop signal";
        return false;
    }
    auto listener = std::make_unique<TcpSocket>();
    std::string boundAddress;
    std::uint16_t boundPort = 0;
    if (!listener->create() || !listener->setReuseAddress() || !listener->bind(bindAddress, port) ||
        !listener->listen(kLongestBacklog) || !listener->localAddress(boundAddress, boundPort)) {
        error = address + ":" + std::to_string(port) + ": socket error " + std::to_string(lastSocketError()) +
                " " + winSockCodeName(lastSocketError());
        return false;
    }
    // The thread starts last, because acceptLoop() reads listener_, stop_ and accepted_ without a
    // lock.
    listener_ = std::move(listener);
    port_ = boundPort;
    stop_ = std::move(stopSignal);
    accepted_ = std::move(accepted);
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

void ServerThreads::acceptLoop() {
    for (;;) {
        std::string peer;
        std::unique_ptr<TcpSocket> socket = listener_->accept(Deadline::never().orStop(*stop_), peer);
        if (!socket) {
            // Stopped, or out of descriptors: then try again shortly.
            if (stop_->wait(Deadline::steadyAfter(std::chrono::milliseconds(10))))
                return;
            continue;
        }
        // Threads that have ended are joined as new connections come.
        reapFinishedWorkers();
        accepted_(std::move(socket), peer);
    }
}

void ServerThreads::reapFinishedWorkers() {
    std::lock_guard lock(workersMutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
        // A worker sets finished as its last step, so this join has next to nothing to wait for.
        if (it->finished) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ServerThreads::stop() {
    if (!listener_)
        return;
    stop_->fire();
    // The accept thread goes first: it uses listener_ without a lock, and its callback may still
    // add workers to the list joined below.
    acceptThread_.join();
    listener_.reset();
    {
        std::lock_guard lock(workersMutex_);
        for (Worker& worker : workers_)
            worker.thread.join();
        workers_.clear();
    }
    // Released only now, since the threads joined above may have been waiting on the signal.
    stop_.reset();
    port_ = 0;
}

} // namespace tarvikhost
