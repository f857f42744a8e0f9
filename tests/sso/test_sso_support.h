#pragma once
// An authentication proxy played by the test: listens on the session's socket or on a TCP port,
// records each request, and answers with a scripted reply at once, only when released, or never.
#include "Socket.h"
#include "StopSignal.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ssotest {

class FakeProxy {
public:
    enum class Mode { Answer, WhenReleased };

    // An empty path listens on TCP 127.0.0.1 on a free port instead.
    FakeProxy(const std::string& socketPath, std::string reply, Mode mode = Mode::Answer);
    ~FakeProxy(); // releases every waiting request, then stops

    int tcpPort() const { return port_; }
    void release(); // lets requests held by WhenReleased answer
    std::vector<std::string> requests() const;
    // Waits until n connections have been closed by the client; false after limitMs.
    bool waitForClosedConnections(int n, int limitMs) const;

private:
    void acceptLoop();
    void serve(std::unique_ptr<StreamSocket> client);

    std::string path_;
    std::string reply_;
    Mode mode_;
    std::unique_ptr<StreamSocket> listener_;
    StopSignal stop_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool released_ = false;
    bool stopping_ = false;
    int closed_ = 0;
    std::vector<std::string> requests_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// A TCP port on 127.0.0.1 that nobody listens on.
int closedPort();

} // namespace ssotest
