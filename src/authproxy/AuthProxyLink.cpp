/*
 * Opens a stream to the authentication proxy, locally or over TCP, and exchanges text lines on it.
 * The local path is checked twice, by its folder before connecting and by the listener's account
 * afterwards, and a Link exists only once both checks pass. Writing and reading share the socket,
 * while bytes received beyond one line wait in the buffer for the next read. Failures surface as
 * LinkError.
 */
#include "AuthProxyLink.h"

#include "LocalAccount.h"
#include "NameLookup.h"
#include "WinSockCodes.h"

#include <cstdlib>

namespace sso {

namespace {

// A local connect never waits for a listener that answers; one whose queue is full is given
// this long.
constexpr std::chrono::seconds kLocalConnectLimit{5};

// The failure's WinSock code and name, for a message.
std::string socketErrorText() {
    const int code = lastSocketError();
    const std::string name = winSockCodeName(code);
    return "socket error " + std::to_string(code) + (name.empty() ? "" : " (" + name + ")");
}

// Works on the text alone: "/run/x/p.socket" gives "/run/x", "/p.socket" gives "/", and "p.socket"
// gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

// A variable set to nothing counts as unset; connectLocal then rejects the empty path with an
// error of its own.
std::string localProxySocketPath() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && *dir ? std::string(dir) + "/tarvik-authproxy.socket" : std::string();
}

std::string socketFolderProblem(const std::string& socketPath) {
    const std::string folder = folderOf(socketPath);
    const FolderAccess access = folderAccess(folder);
    // Existence is tested first, so that a missing folder is not reported as belonging to another
    // account.
    if (!access.exists)
        return "the folder " + folder + " of the proxy's socket does not exist";
    if (access.owner != currentAccountId())
        return "the folder " + folder + " of the proxy's socket belongs to another account";
    if (access.writableByOthers)
        return "the folder " + folder + " of the proxy's socket can be written by other accounts";
    return {};
}

Link Link::connectLocal(const std::string& path) {
    if (path.empty())
        throw LinkError("no usable socket path for the local proxy");
    if (const std::string problem = socketFolderProblem(path); !problem.empty())
        throw LinkError("refused to use " + path + ": " + problem);
    auto socket = std::make_unique<LocalSocket>();
    if (!socket->create() || !socket->connect(path, Deadline::steadyAfter(kLocalConnectLimit)))
        throw LinkError("cannot connect to " + path + ": " + socketErrorText());
    std::uint32_t listener = 0;
    // The folder check says nothing about who listens, so the peer's account is asked for on the
    // connected socket, before a line can be written to it. With this account 1000 and a listener
    // 1001, the connection is dropped when the exception destroys the socket.
    if (!socket->peerAccount(listener))
        throw LinkError("cannot tell who listens on " + path + ": " + socketErrorText());
    if (listener != currentAccountId())
        throw LinkError("refused to use " + path + ": it is served by the account " +
                        (accountName(listener).empty() ? std::to_string(listener) : accountName(listener)) +
                        ", not by this one");
    return Link(std::move(socket));
}

Link Link::connectTcp(const std::string& host, int port, std::chrono::milliseconds limit) {
    const std::string where = host + ":" + std::to_string(port);
    std::string address;
    if (!resolveIPv4(host, address))
        throw LinkError("cannot resolve " + host + ": " + socketErrorText());
    // Must precede the cast below, which would wrap 65537 to port 1. An unresolvable host is
    // reported ahead of a bad port.
    if (port < 1 || port > 65535)
        throw LinkError("cannot connect to " + where + ": no such port");
    // The limit starts counting here, so time spent on the name lookup is not part of it.
    auto socket = std::make_unique<TcpSocket>();
    if (!socket->create() || !socket->connect(address, static_cast<std::uint16_t>(port),
                                              Deadline::steadyAfter(limit, WinSockCode::TimedOut)))
        throw LinkError("cannot connect to " + where + ": " + socketErrorText());
    return Link(std::move(socket));
}

void Link::writeLine(const std::string& line, std::chrono::milliseconds limit) {
    // The deadline carries TimedOut as its code, which the failure branch compares with the last
    // socket error to tell an expired limit from other failures.
    if (!socket_->sendAll(line + "\n", Deadline::steadyAfter(limit, WinSockCode::TimedOut)))
        throw LinkError(lastSocketError() == WinSockCode::TimedOut ? "timed out while sending"
                                                                   : "cannot send: " + socketErrorText());
}

std::optional<std::string> Link::readLine(std::chrono::milliseconds limit) {
    // Made once for the whole call: a peer that sends a byte now and then cannot extend the limit.
    const Deadline deadline = Deadline::steadyAfter(limit, WinSockCode::TimedOut);
    for (;;) {
        // The buffer is searched before receiving, so after "a\nb\n" arrives in one chunk, the
        // second call returns "b" without touching the socket.
        const std::size_t at = buffer_.find('\n');
        if (at != std::string::npos) {
            // A peer that ends its lines with CR LF leaves no CR in the line.
            std::string line = buffer_.substr(0, at > 0 && buffer_[at - 1] == '\r' ? at - 1 : at);
            buffer_.erase(0, at + 1);
            return line;
        }
        // Reached only when no LF is buffered. It keeps a peer that never ends its line from
        // growing the buffer beyond 4096 + 512 bytes.
        if (buffer_.size() > kMaxLineLength)
            throw LinkError("the line is longer than " + std::to_string(kMaxLineLength) + " bytes");
        char chunk[512];
        const long count = socket_->receive(chunk, sizeof chunk, deadline);
        // An unfinished line left in the buffer at the close is not returned.
        if (count == 0)
            return std::nullopt;
        if (count < 0)
            throw LinkError(lastSocketError() == WinSockCode::TimedOut
                                ? "timed out while waiting for an answer"
                                : "cannot receive: " + socketErrorText());
        buffer_.append(chunk, static_cast<std::size_t>(count));
    }
}

} // namespace sso
