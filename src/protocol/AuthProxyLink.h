#pragma once
// The exchange between a client and the authentication proxy: one line "GetToken ADDRESS,PORT"
// in, one "^"-delimited reply line out, over a Unix-domain socket of the user's session (where
// the kernel names the calling account) or over TCP to another computer. Plain POSIX sockets,
// so the client may use them on any thread.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace sso {

constexpr int kDefaultProxyPort = 9210;
constexpr std::size_t kMaxLineLength = 4096;
constexpr char kGetTokenCommand[] = "GetToken ";

class LinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The proxy's socket in the current session: XDG_RUNTIME_DIR/tarvik-authproxy.socket; empty when
// XDG_RUNTIME_DIR is not set.
std::string localProxySocketPath();

// An open stream socket, closed when the object goes.
class Link {
public:
    explicit Link(int fd = -1) : fd_(fd) {}
    ~Link();
    Link(Link&& other) noexcept : fd_(other.release()) {}
    Link& operator=(Link&& other) noexcept;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    static Link connectLocal(const std::string& path); // throws LinkError
    static Link connectTcp(const std::string& host, int port,
                           std::chrono::milliseconds limit); // throws LinkError

    int fd() const { return fd_; }
    int release();

    void writeLine(const std::string& line, std::chrono::milliseconds limit); // throws LinkError
    // The next line without its LF; nullopt when the peer closed first. Throws LinkError on a
    // time-out, a failure or a line longer than kMaxLineLength.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);

private:
    int fd_;
    std::string buffer_;
};

} // namespace sso
