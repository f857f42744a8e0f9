// The network library on POSIX systems: non-blocking sockets under poll, errno values as
// WinSock codes, getaddrinfo for IPv4 names, SO_PEERCRED for a local socket's peer.
#include "Deadline.h"
#include "LocalAccount.h"
#include "NameLookup.h"
#include "Socket.h"
#include "StopSignal.h"
#include "WinSockCodes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

// While another clock is installed, it is read at least this often.
constexpr int kClockSliceMs = 5;
// While waiting with events, they are handled at least this often.
constexpr int kEventSliceMs = 50;

int fdOf(std::intptr_t native) {
    return static_cast<int>(native);
}

void failWithErrno() {
    setLastSocketError(winSockCodeForErrno(errno));
}

// The longest single poll for a deadline: its time left, cut into slices while events are to be
// handled or another clock is installed.
int sliceMs(const Deadline& deadline) {
    int timeout = deadline.remainingMs();
    if (deadline.eventPump() && (timeout < 0 || timeout > kEventSliceMs))
        timeout = kEventSliceMs;
    if (deadline.onReplaceableClock() && timeout > kClockSliceMs)
        timeout = kClockSliceMs;
    return timeout;
}

// Polls the entries (and the deadline's stop signal) until one of them is ready; the index of
// the first ready entry, or -1 with the WinSock code set when the deadline passes, the stop
// signal fires or poll fails.
int pollUntil(std::vector<pollfd>& entries, const Deadline& deadline) {
    const std::size_t watched = entries.size();
    for (int i = 0; i < Deadline::kMaxStopSignals; ++i) {
        if (const StopSignal* stop = deadline.stopSignal(i))
            entries.push_back({fdOf(stop->native()), POLLIN, 0});
    }
    for (;;) {
        const int ready = ::poll(entries.data(), entries.size(), sliceMs(deadline));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno();
            return -1;
        }
        // What is ready counts even when the stop fired meanwhile: a connect that completed is
        // the peer's too.
        for (std::size_t i = 0; i < watched; ++i) {
            if (entries[i].revents != 0)
                return static_cast<int>(i);
        }
        for (std::size_t i = watched; i < entries.size(); ++i) {
            if (entries[i].revents != 0) {
                setLastSocketError(WinSockCode::Interrupted);
                return -1;
            }
        }
        if (deadline.expired()) {
            setLastSocketError(deadline.expiryCode());
            return -1;
        }
        if (deadline.eventPump())
            deadline.eventPump()();
    }
}

// Waits until the socket is ready for the events or has an error to report.
bool waitReady(int fd, short events, const Deadline& deadline) {
    std::vector<pollfd> entries{{fd, events, 0}};
    return pollUntil(entries, deadline) == 0;
}

// Waits at most ms, less when the deadline passes or its stop signal fires first: false then,
// with the WinSock code set.
bool pauseWithin(const Deadline& deadline, int ms) {
    std::vector<pollfd> entries;
    for (int i = 0; i < Deadline::kMaxStopSignals; ++i) {
        if (const StopSignal* stop = deadline.stopSignal(i))
            entries.push_back({fdOf(stop->native()), POLLIN, 0});
    }
    const int slice = sliceMs(deadline);
    if (::poll(entries.data(), entries.size(), slice >= 0 && slice < ms ? slice : ms) > 0) {
        setLastSocketError(WinSockCode::Interrupted);
        return false;
    }
    if (deadline.eventPump())
        deadline.eventPump()();
    if (deadline.expired()) {
        setLastSocketError(deadline.expiryCode());
        return false;
    }
    return true;
}

// After a non-blocking call failed: true when the call is to be made again, at once after an
// interruption or once the socket is ready for the events; false with the error set otherwise.
bool readyToRetry(int fd, short events, const Deadline& deadline) {
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        failWithErrno();
        return false;
    }
    return waitReady(fd, events, deadline);
}

bool toSockAddr(const std::string& dottedAddress, std::uint16_t port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) {
        setLastSocketError(WinSockCode::InvalidArgument);
        return false;
    }
    return true;
}

bool toSockAddr(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        setLastSocketError(winSockCodeForErrno(ENAMETOOLONG));
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Error codes

int winSockCodeForErrno(int errnoValue) {
    // EPIPE: we never shut our own side down, so a broken pipe means the peer's end is gone,
    // which WinSock reports as a reset connection (WSAESHUTDOWN is for our own shutdown).
    static const std::unordered_map<int, int> codes = {
        {EINTR, 10004},           {EBADF, 10009},         {EACCES, 10013},       {EFAULT, 10014},
        {EINVAL, 10022},          {EMFILE, 10024},        {ENFILE, 10024},       {EWOULDBLOCK, 10035},
        {EINPROGRESS, 10036},     {EALREADY, 10037},      {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},
        {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043},
        {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},
        {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},
        {ENETRESET, 10052},       {ECONNABORTED, 10053},  {ECONNRESET, 10054},   {EPIPE, 10054},
        {ENOBUFS, 10055},         {ENOMEM, 10055},        {EISCONN, 10056},      {ENOTCONN, 10057},
        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},  {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
        {ELOOP, 10062},           {ENAMETOOLONG, 10063},  {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},
        {ENOTEMPTY, 10066},       {EUSERS, 10068},        {EDQUOT, 10069},       {ESTALE, 10070},
        {EREMOTE, 10071},
    };
    const auto it = codes.find(errnoValue);
    return it != codes.end() ? it->second : errnoValue;
}

int winSockCodeForLookup(int lookupResult, int errnoValue) {
    switch (lookupResult) {
    case 0:
        return WinSockCode::None;
    case EAI_NONAME:
        return WinSockCode::HostNotFound;
    case EAI_AGAIN:
        return WinSockCode::TryAgain;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WinSockCode::NoData; // the name exists but has no IPv4 address
    case EAI_MEMORY:
        return WinSockCode::NoBufferSpace;
    case EAI_SYSTEM:
        return winSockCodeForErrno(errnoValue);
    default:
        return WinSockCode::NoRecovery;
    }
}

// ---------------------------------------------------------------------------------------------
// Stop signal

StopSignal::StopSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        read_ = fds[0];
        write_ = fds[1];
    }
}

StopSignal::~StopSignal() {
    if (read_ >= 0)
        ::close(fdOf(read_));
    if (write_ >= 0)
        ::close(fdOf(write_));
}

bool StopSignal::valid() const {
    return read_ >= 0;
}

void StopSignal::fire() {
    // The byte is never read: the pipe stays readable, so every later wait sees the signal too.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(fdOf(write_), &byte, 1);
}

bool StopSignal::wait(const Deadline& deadline) const {
    std::vector<pollfd> entries{{fdOf(read_), POLLIN, 0}};
    return pollUntil(entries, deadline) == 0;
}

// ---------------------------------------------------------------------------------------------
// Stream sockets

StreamSocket::~StreamSocket() {
    if (isOpen())
        ::close(fdOf(native_));
}

bool StreamSocket::open(int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failWithErrno();
        return false;
    }
    native_ = fd;
    return true;
}

bool StreamSocket::connectNative(const void* address, unsigned addressSize, const Deadline& deadline) {
    const int fd = fdOf(native_);
    if (::connect(fd, static_cast<const sockaddr*>(address), addressSize) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR) {
        failWithErrno();
        return false;
    }
    if (!waitReady(fd, POLLOUT, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        failWithErrno();
        return false;
    }
    if (error != 0) {
        setLastSocketError(winSockCodeForErrno(error));
        return false;
    }
    return true;
}

std::intptr_t StreamSocket::acceptNative(const Deadline& deadline, void* address, unsigned addressSize) {
    const int fd = fdOf(native_);
    for (;;) {
        socklen_t length = addressSize;
        const int accepted =
            ::accept4(fd, static_cast<sockaddr*>(address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0)
            return accepted;
        if (errno == ECONNABORTED)
            continue;
        if (!readyToRetry(fd, POLLIN, deadline))
            return -1;
    }
}

bool StreamSocket::listen(int backlog) {
    if (::listen(fdOf(native_), backlog) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

bool StreamSocket::setResetOnClose() {
    const linger reset{1, 0};
    if (::setsockopt(fdOf(native_), SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

bool StreamSocket::close() {
    if (!isOpen())
        return true;
    const int fd = fdOf(native_);
    native_ = -1;
    // The descriptor is released even when close reports an error: retrying could close a
    // descriptor that another part of the process has been given meanwhile.
    if (::close(fd) != 0 && errno != EINTR) {
        failWithErrno();
        return false;
    }
    return true;
}

bool StreamSocket::sendAll(const std::string& bytes, const Deadline& deadline) {
    const int fd = fdOf(native_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL: a peer that has gone away gives an error, not SIGPIPE.
        const ssize_t written = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written >= 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (!readyToRetry(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

long StreamSocket::receive(char* buffer, std::size_t size, const Deadline& deadline) {
    const int fd = fdOf(native_);
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, size, 0);
        if (count > 0)
            return static_cast<long>(count);
        if (count == 0) {
            setLastSocketError(WinSockCode::None); // an orderly close is no socket error
            return 0;
        }
        if (!readyToRetry(fd, POLLIN, deadline))
            return -1;
    }
}

bool StreamSocket::hasUnreadBytes() const {
    char byte = 0;
    return ::recv(fdOf(native_), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

void StreamSocket::discardReceived() {
    char buffer[4096];
    while (isOpen()) {
        const ssize_t count = ::recv(fdOf(native_), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EINTR))
            return;
    }
}

int waitReadable(const std::vector<const StreamSocket*>& sockets, const Deadline& deadline) {
    std::vector<pollfd> entries;
    for (const StreamSocket* socket : sockets)
        entries.push_back({fdOf(socket->native()), POLLIN, 0});
    return pollUntil(entries, deadline);
}

// ---------------------------------------------------------------------------------------------
// TCP

bool TcpSocket::create() {
    return open(AF_INET);
}

bool TcpSocket::connect(const std::string& dottedAddress, std::uint16_t port, const Deadline& deadline) {
    sockaddr_in address;
    return toSockAddr(dottedAddress, port, address) && connectNative(&address, sizeof address, deadline);
}

bool TcpSocket::setReuseAddress() {
    const int on = 1;
    if (::setsockopt(fdOf(native_), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

bool TcpSocket::bind(const std::string& dottedAddress, std::uint16_t port) {
    sockaddr_in address;
    if (!toSockAddr(dottedAddress, port, address))
        return false;
    if (::bind(fdOf(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

std::unique_ptr<TcpSocket> TcpSocket::accept(const Deadline& deadline, std::string& peerAddress) {
    sockaddr_in peer{};
    const std::intptr_t accepted = acceptNative(deadline, &peer, sizeof peer);
    if (accepted < 0)
        return nullptr;
    peerAddress = dotted(peer.sin_addr);
    return std::unique_ptr<TcpSocket>(new TcpSocket(accepted));
}

bool TcpSocket::localAddress(std::string& dottedAddress, std::uint16_t& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fdOf(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failWithErrno();
        return false;
    }
    dottedAddress = dotted(address.sin_addr);
    port = ntohs(address.sin_port);
    return true;
}

bool TcpSocket::peerAddress(std::string& dottedAddress) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getpeername(fdOf(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failWithErrno();
        return false;
    }
    dottedAddress = dotted(address.sin_addr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Local sockets

bool LocalSocket::create() {
    return open(AF_UNIX);
}

bool LocalSocket::connect(const std::string& path, const Deadline& deadline) {
    sockaddr_un address;
    if (!toSockAddr(path, address))
        return false;
    // A listener whose queue is full refuses at once with EAGAIN, and the socket is not
    // connected then (poll reports an unconnected local socket writable at once): the connect
    // is made again a little later, until the deadline.
    constexpr int kRetryMs = 10;
    const int fd = fdOf(native_);
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN) {
            failWithErrno();
            return false;
        }
        if (!pauseWithin(deadline, kRetryMs))
            return false;
    }
}

// The socket is bound at a name inside a folder of its own that only this account may open,
// made owner-only there and then linked at path: no other account can reach it in between, and
// the umask, which every thread of the process shares, is left alone. Like bind itself, the link
// fails when path exists.
bool LocalSocket::bind(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string folder = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/.sXXXXXX";
    sockaddr_un address;
    if (!toSockAddr(path, address) || !toSockAddr(folder + "/s", address))
        return false;
    if (!::mkdtemp(folder.data())) { // mode 0700
        failWithErrno();
        return false;
    }
    const std::string inside = folder + "/s";
    std::memcpy(address.sun_path, inside.c_str(), inside.size() + 1); // as long as the name checked
    int error = 0;
    if (::bind(fdOf(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(inside.c_str(), 0600) != 0 || ::link(inside.c_str(), path.c_str()) != 0)
        error = errno == EEXIST ? EADDRINUSE : errno;
    ::unlink(inside.c_str());
    ::rmdir(folder.c_str());
    if (error != 0) {
        setLastSocketError(winSockCodeForErrno(error));
        return false;
    }
    return true;
}

std::unique_ptr<LocalSocket> LocalSocket::accept(const Deadline& deadline) {
    sockaddr_un peer{};
    const std::intptr_t accepted = acceptNative(deadline, &peer, sizeof peer);
    if (accepted < 0)
        return nullptr;
    return std::unique_ptr<LocalSocket>(new LocalSocket(accepted));
}

bool LocalSocket::peerAccount(std::uint32_t& accountId) const {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fdOf(native_), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        failWithErrno();
        return false;
    }
    accountId = credentials.uid;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Names

bool resolveIPv4(const std::string& name, std::string& dottedAddress) {
    in_addr numeric{};
    if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) {
        dottedAddress = name;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE; // an empty name: every interface
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.empty() ? nullptr : name.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        setLastSocketError(result != 0 ? winSockCodeForLookup(result, errno) : WinSockCode::HostNotFound);
        return false;
    }
    dottedAddress = dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    ::freeaddrinfo(found);
    return true;
}

bool localHostName(std::string& name) {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        failWithErrno();
        return false;
    }
    name = buffer;
    return true;
}

std::string officialHostName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return name;
    std::string official = found->ai_canonname ? found->ai_canonname : name;
    ::freeaddrinfo(found);
    return official;
}

// ---------------------------------------------------------------------------------------------
// Accounts

std::uint32_t currentAccountId() {
    return ::geteuid();
}

std::string accountName(std::uint32_t accountId) {
    const passwd* entry = ::getpwuid(accountId);
    return entry ? entry->pw_name : std::string();
}

FolderAccess folderAccess(const std::string& folder) {
    FolderAccess access;
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return access;
    access.exists = true;
    access.owner = status.st_uid;
    access.writableByOthers = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return access;
}

FileStatus fileStatus(const std::string& path) {
    FileStatus file;
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return file;
    file.exists = true;
    file.isSocket = S_ISSOCK(status.st_mode);
    file.owner = status.st_uid;
    return file;
}
