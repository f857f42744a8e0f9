#pragma once
// The exchange between a client and the authentication proxy: one line "GetToken ADDRESS,PORT"
// in, one "^"-delimited reply line out, over a local socket of the user's session (where the
// kernel names the calling account) or over TCP to another computer. The network library's
// sockets, so the client may use them on any thread.
#include "Socket.h"

#include <chrono>
#include <memory>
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
    explicit Link(std::unique_ptr<StreamSocket> socket) : socket_(std::move(socket)) {}

    // Only a proxy of this account is talked to: the socket's folder must be this account's and
    // closed to others, and the kernel must name this account for the listener.
    static Link connectLocal(const std::string& path); // throws LinkError
    static Link connectTcp(const std::string& host, int port,
                           std::chrono::milliseconds limit); // throws LinkError

    void writeLine(const std::string& line, std::chrono::milliseconds limit); // throws LinkError
    // The next line without its LF (or CR LF); nullopt when the peer closed first. Throws LinkError on a
    // time-out, a failure or a line longer than kMaxLineLength.
    std::optional<std::string> readLine(std::chrono::milliseconds limit);

private:
    std::unique_ptr<StreamSocket> socket_;
    std::string buffer_;
};

// Why a folder may not hold the proxy's socket: it belongs to another account, or another
// account may put or replace files in it. Empty when it is this account's alone.
std::string socketFolderProblem(const std::string& socketPath);

} // namespace sso
