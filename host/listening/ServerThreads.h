#pragma once
// The host's listening socket and its threads: one that accepts connections and one per
// connection served, all ended by one stop signal.
#include "Socket.h"
#include "StopSignal.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tarvikhost {

class ServerThreads {
public:
    // Called on the accept thread for each connection, with the caller's dotted address.
    using Accepted = std::function<void(std::unique_ptr<TcpSocket> socket, const std::string& peer)>;

    ServerThreads() = default;
    ~ServerThreads(); // stops
    ServerThreads(const ServerThreads&) = delete;
    ServerThreads& operator=(const ServerThreads&) = delete;

    // Listens and starts accepting; false with the reason in error when it cannot listen.
    bool start(const std::string& address, std::uint16_t port, Accepted accepted, std::string& error);
    bool running() const { return listener_ != nullptr; }
    std::uint16_t port() const { return port_; }
    const StopSignal& stopSignal() const { return *stop_; }

    // Runs job on a thread of its own, joined by stop(); a job may own what it serves.
    template <typename Job> void startWorker(Job job) {
        std::lock_guard lock(workersMutex_);
        Worker& worker = workers_.emplace_back();
        worker.thread = std::thread([job = std::move(job), &worker]() mutable {
            job();
            worker.finished = true;
        });
    }
    // Closes the listener, fires the stop signal and joins every thread.
    void stop();

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void acceptLoop();
    void reapFinishedWorkers();

    std::unique_ptr<TcpSocket> listener_;
    std::atomic<std::uint16_t> port_{0};
    std::unique_ptr<StopSignal> stop_;
    Accepted accepted_;
    std::thread acceptThread_;
    std::mutex workersMutex_;
    std::list<Worker> workers_;
};

} // namespace tarvikhost
