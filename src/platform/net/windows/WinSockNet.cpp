// The network library on Windows: non-blocking WinSock sockets under select, whose error codes
// are already the ones the interface reports; getaddrinfo for IPv4 names; AF_UNIX sockets for
// local ones, whose peer is named by its process's account. Windows names accounts by SID; the
// interface's account numbers are this process's own numbering of the SIDs it has met.
#include "Deadline.h"
#include "LocalAccount.h"
#include "NameLookup.h"
#include "Socket.h"
#include "StopSignal.h"
#include "WinSockCodes.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "windows/WinAccounts.h"

#include <afunix.h>
#include <aclapi.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int kClockSliceMs = 5;
constexpr int kEventSliceMs = 50;
// A Windows AF_UNIX socket file is a reparse point with this tag.
constexpr DWORD kUnixSocketReparseTag = 0x80000023;

SOCKET socketOf(std::intptr_t native) {
    return static_cast<SOCKET>(native);
}

void failWithWsa() {
    setLastSocketError(WSAGetLastError());
}

// WinSock is started once for the process, before the first socket or lookup, and stays up.
bool winSockStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started)
        setLastSocketError(WSANOTINITIALISED);
    return started;
}

int sliceMs(const Deadline& deadline) {
    int timeout = deadline.remainingMs();
    if (deadline.eventPump() && (timeout < 0 || timeout > kEventSliceMs))
        timeout = kEventSliceMs;
    if (deadline.onReplaceableClock() && timeout > kClockSliceMs)
        timeout = kClockSliceMs;
    return timeout;
}

struct WaitEntry {
    SOCKET socket;
    bool read;  // readable (or a listener with a caller)
    bool write; // writable, or a connect that has ended either way
};

// Waits with select until one of the entries (or a stop signal of the deadline) is ready; the
// index of the first ready entry, or -1 with the WinSock code set when the deadline passes, a
// stop signal fires or select fails.
int waitUntil(const std::vector<WaitEntry>& entries, const Deadline& deadline) {
    std::vector<SOCKET> stops;
    for (int i = 0; i < Deadline::kMaxStopSignals; ++i) {
        if (const StopSignal* stop = deadline.stopSignal(i))
            stops.push_back(socketOf(stop->native()));
    }
    if (entries.size() + stops.size() > FD_SETSIZE) {
        setLastSocketError(WSAEINVAL);
        return -1;
    }
    for (;;) {
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        for (const WaitEntry& entry : entries) {
            if (entry.read)
                FD_SET(entry.socket, &readable);
            if (entry.write) {
                FD_SET(entry.socket, &writable);
                FD_SET(entry.socket, &failed); // a connect that failed shows here
            }
        }
        for (SOCKET stop : stops)
            FD_SET(stop, &readable);
        const int slice = sliceMs(deadline);
        timeval limit{slice / 1000, (slice % 1000) * 1000};
        if (::select(0, &readable, &writable, &failed, slice < 0 ? nullptr : &limit) == SOCKET_ERROR) {
            failWithWsa();
            return -1;
        }
        // What is ready counts even when the stop fired meanwhile, as on every system.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const SOCKET s = entries[i].socket;
            if (FD_ISSET(s, &readable) || FD_ISSET(s, &writable) || FD_ISSET(s, &failed))
                return static_cast<int>(i);
        }
        for (SOCKET stop : stops) {
            if (FD_ISSET(stop, &readable)) {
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

bool waitReady(SOCKET socket, bool write, const Deadline& deadline) {
    return waitUntil({{socket, !write, write}}, deadline) == 0;
}

// After a non-blocking call failed: true when it is to be made again once the socket is ready.
bool readyToRetry(SOCKET socket, bool write, const Deadline& deadline) {
    const int error = WSAGetLastError();
    if (error == WSAEINTR)
        return true;
    if (error != WSAEWOULDBLOCK) {
        setLastSocketError(error);
        return false;
    }
    return waitReady(socket, write, deadline);
}

bool makeNonBlocking(SOCKET socket) {
    u_long on = 1;
    if (::ioctlsocket(socket, FIONBIO, &on) != 0) {
        failWithWsa();
        return false;
    }
    return true;
}

// A socket that no started program inherits, non-blocking.
SOCKET openSocket(int family, int protocol) {
    if (!winSockStarted())
        return INVALID_SOCKET;
    const SOCKET s = ::WSASocketW(family, SOCK_STREAM, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        failWithWsa();
        return INVALID_SOCKET;
    }
    if (!makeNonBlocking(s)) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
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
        setLastSocketError(WSAENAMETOOLONG);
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

// ----- Accounts: this process's numbers for the SIDs it has met

class SidNumbers {
public:
    std::uint32_t numberOf(const std::string& sid) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < sids_.size(); ++i) {
            if (sids_[i] == sid)
                return static_cast<std::uint32_t>(i);
        }
        sids_.push_back(sid);
        return static_cast<std::uint32_t>(sids_.size() - 1);
    }
    // The SID for a number; empty for a number never given.
    std::string sidOf(std::uint32_t number) {
        std::lock_guard<std::mutex> lock(mutex_);
        return number < sids_.size() ? sids_[number] : std::string();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> sids_;
};

SidNumbers& sidNumbers() {
    static SidNumbers numbers;
    return numbers;
}

// Owner and DACL of a file or folder; the descriptor is freed by the caller with LocalFree.
bool securityOf(const std::string& path, PSID& owner, PACL& dacl, PSECURITY_DESCRIPTOR& descriptor) {
    return GetNamedSecurityInfoW(win::wide(path).c_str(), SE_FILE_OBJECT,
                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                 &dacl, nullptr, &descriptor) == ERROR_SUCCESS;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Error codes: WinSock gives its own; these are for the C runtime's errno and a lookup's result.

int winSockCodeForErrno(int errnoValue) {
    if (errnoValue >= WSABASEERR)
        return errnoValue;
    // The C runtime's numbers, with the network ones of its POSIX supplement.
    static const std::unordered_map<int, int> codes = {
        {EINTR, WSAEINTR},         {EBADF, WSAEBADF},           {EACCES, WSAEACCES},
        {EFAULT, WSAEFAULT},       {EINVAL, WSAEINVAL},         {EMFILE, WSAEMFILE},
        {ENAMETOOLONG, WSAENAMETOOLONG}, {ENOTEMPTY, WSAENOTEMPTY}, {ENOMEM, WSAENOBUFS},
        {EWOULDBLOCK, WSAEWOULDBLOCK}, {EINPROGRESS, WSAEINPROGRESS}, {EALREADY, WSAEALREADY},
        {ENOTSOCK, WSAENOTSOCK},   {EMSGSIZE, WSAEMSGSIZE},     {EADDRINUSE, WSAEADDRINUSE},
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL}, {ENETDOWN, WSAENETDOWN}, {ENETUNREACH, WSAENETUNREACH},
        {ECONNABORTED, WSAECONNABORTED}, {ECONNRESET, WSAECONNRESET}, {EPIPE, WSAECONNRESET},
        {ENOBUFS, WSAENOBUFS},     {EISCONN, WSAEISCONN},       {ENOTCONN, WSAENOTCONN},
        {ETIMEDOUT, WSAETIMEDOUT}, {ECONNREFUSED, WSAECONNREFUSED}, {EHOSTUNREACH, WSAEHOSTUNREACH},
    };
    const auto it = codes.find(errnoValue);
    return it != codes.end() ? it->second : errnoValue;
}

int winSockCodeForLookup(int lookupResult, int) {
    if (lookupResult == 0)
        return WinSockCode::None;
    if (lookupResult == EAI_MEMORY)
        return WinSockCode::NoBufferSpace;
    return lookupResult >= WSABASEERR ? lookupResult : WinSockCode::NoRecovery;
}

// ---------------------------------------------------------------------------------------------
// Stop signal: a connected pair of loopback sockets, so that select can wait on it with the
// others. fire() only sends, which a console control handler's thread may do.

StopSignal::StopSignal() {
    const SOCKET listener = openSocket(AF_INET, IPPROTO_TCP);
    if (listener == INVALID_SOCKET)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    SOCKET reader = INVALID_SOCKET;
    const SOCKET writer = openSocket(AF_INET, IPPROTO_TCP);
    if (writer != INVALID_SOCKET && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
        ::listen(listener, 1) == 0) {
        const int connected = ::connect(writer, reinterpret_cast<sockaddr*>(&address), length);
        if (connected == 0 || WSAGetLastError() == WSAEWOULDBLOCK) {
            const Deadline soon = Deadline::steadyAfter(std::chrono::seconds(5));
            if (waitReady(listener, false, soon))
                reader = ::accept(listener, nullptr, nullptr);
            if (reader != INVALID_SOCKET && !waitReady(writer, true, soon)) {
                ::closesocket(reader);
                reader = INVALID_SOCKET;
            }
        }
    }
    ::closesocket(listener);
    if (reader == INVALID_SOCKET) {
        if (writer != INVALID_SOCKET)
            ::closesocket(writer);
        return;
    }
    read_ = static_cast<std::intptr_t>(reader);
    write_ = static_cast<std::intptr_t>(writer);
}

StopSignal::~StopSignal() {
    if (read_ >= 0)
        ::closesocket(socketOf(read_));
    if (write_ >= 0)
        ::closesocket(socketOf(write_));
}

bool StopSignal::valid() const {
    return read_ >= 0;
}

void StopSignal::fire() {
    // The byte is never read: the socket stays readable, so every later wait sees the signal.
    const char byte = 1;
    ::send(socketOf(write_), &byte, 1, 0);
}

bool StopSignal::wait(const Deadline& deadline) const {
    return waitReady(socketOf(read_), false, deadline);
}

// ---------------------------------------------------------------------------------------------
// Stream sockets

StreamSocket::~StreamSocket() {
    if (isOpen())
        ::closesocket(socketOf(native_));
}

bool StreamSocket::open(int family) {
    const SOCKET s = openSocket(family, family == AF_INET ? IPPROTO_TCP : 0);
    if (s == INVALID_SOCKET)
        return false;
    native_ = static_cast<std::intptr_t>(s);
    return true;
}

bool StreamSocket::connectNative(const void* address, unsigned addressSize, const Deadline& deadline) {
    const SOCKET s = socketOf(native_);
    if (::connect(s, static_cast<const sockaddr*>(address), static_cast<int>(addressSize)) == 0)
        return true;
    const int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS && error != WSAEINTR) {
        setLastSocketError(error);
        return false;
    }
    if (!waitReady(s, true, deadline))
        return false;
    int result = 0;
    int length = sizeof result;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0) {
        failWithWsa();
        return false;
    }
    if (result != 0) {
        setLastSocketError(result);
        return false;
    }
    return true;
}

std::intptr_t StreamSocket::acceptNative(const Deadline& deadline, void* address, unsigned addressSize) {
    const SOCKET s = socketOf(native_);
    for (;;) {
        int length = static_cast<int>(addressSize);
        const SOCKET accepted = ::accept(s, static_cast<sockaddr*>(address), &length);
        if (accepted != INVALID_SOCKET) {
            SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
            if (!makeNonBlocking(accepted)) {
                ::closesocket(accepted);
                return -1;
            }
            return static_cast<std::intptr_t>(accepted);
        }
        if (WSAGetLastError() == WSAECONNRESET) // the caller gave up before it was taken
            continue;
        if (!readyToRetry(s, false, deadline))
            return -1;
    }
}

bool StreamSocket::listen(int backlog) {
    if (::listen(socketOf(native_), backlog == kLongestBacklog ? SOMAXCONN : backlog) != 0) {
        failWithWsa();
        return false;
    }
    return true;
}

bool StreamSocket::setResetOnClose() {
    const linger reset{1, 0};
    if (::setsockopt(socketOf(native_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset),
                     sizeof reset) != 0) {
        failWithWsa();
        return false;
    }
    return true;
}

bool StreamSocket::close() {
    if (!isOpen())
        return true;
    const SOCKET s = socketOf(native_);
    native_ = -1;
    if (::closesocket(s) != 0) {
        failWithWsa();
        return false;
    }
    return true;
}

bool StreamSocket::sendAll(const std::string& bytes, const Deadline& deadline) {
    const SOCKET s = socketOf(native_);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 30));
        const int written = ::send(s, bytes.data() + sent, chunk, 0);
        if (written != SOCKET_ERROR) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (!readyToRetry(s, true, deadline))
            return false;
    }
    return true;
}

long StreamSocket::receive(char* buffer, std::size_t size, const Deadline& deadline) {
    const SOCKET s = socketOf(native_);
    const int wanted = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    for (;;) {
        const int count = ::recv(s, buffer, wanted, 0);
        if (count > 0)
            return count;
        if (count == 0) {
            setLastSocketError(WinSockCode::None);
            return 0;
        }
        if (!readyToRetry(s, false, deadline))
            return -1;
    }
}

bool StreamSocket::hasUnreadBytes() const {
    char byte = 0;
    return ::recv(socketOf(native_), &byte, 1, MSG_PEEK) > 0; // the socket never blocks
}

void StreamSocket::discardReceived() {
    char buffer[4096];
    while (isOpen()) {
        const int count = ::recv(socketOf(native_), buffer, sizeof buffer, 0);
        if (count == 0 || (count < 0 && WSAGetLastError() != WSAEINTR))
            return;
    }
}

int waitReadable(const std::vector<const StreamSocket*>& sockets, const Deadline& deadline) {
    std::vector<WaitEntry> entries;
    for (const StreamSocket* socket : sockets)
        entries.push_back({socketOf(socket->native()), true, false});
    return waitUntil(entries, deadline);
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
    // Windows' SO_REUSEADDR would let another program bind the same port while we listen; by
    // default a port whose old connections linger may be bound again already, so this is the
    // exclusive use that keeps others off.
    const BOOL on = TRUE;
    if (::setsockopt(socketOf(native_), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        failWithWsa();
        return false;
    }
    return true;
}

bool TcpSocket::bind(const std::string& dottedAddress, std::uint16_t port) {
    sockaddr_in address;
    if (!toSockAddr(dottedAddress, port, address))
        return false;
    if (::bind(socketOf(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failWithWsa();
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
    int length = sizeof address;
    if (::getsockname(socketOf(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failWithWsa();
        return false;
    }
    dottedAddress = dotted(address.sin_addr);
    port = ntohs(address.sin_port);
    return true;
}

bool TcpSocket::peerAddress(std::string& dottedAddress) const {
    sockaddr_in address{};
    int length = sizeof address;
    if (::getpeername(socketOf(native_), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        failWithWsa();
        return false;
    }
    dottedAddress = dotted(address.sin_addr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Local sockets: AF_UNIX, whose socket file's DACL decides who may connect.

bool LocalSocket::create() {
    return open(AF_UNIX);
}

bool LocalSocket::connect(const std::string& path, const Deadline& deadline) {
    sockaddr_un address;
    return toSockAddr(path, address) && connectNative(&address, sizeof address, deadline);
}

bool LocalSocket::bind(const std::string& path) {
    sockaddr_un address;
    if (!toSockAddr(path, address))
        return false;
    if (::bind(socketOf(native_), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failWithWsa();
        return false;
    }
    // Nobody can connect before listen: the file is made this account's alone first.
    if (!win::restrictToThisAccount(path)) {
        setLastSocketError(WSAEACCES);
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
    ULONG pid = 0;
    DWORD returned = 0;
    if (::WSAIoctl(socketOf(native_), SIO_AF_UNIX_GETPEERPID, nullptr, 0, &pid, sizeof pid, &returned, nullptr,
                   nullptr) != 0) {
        failWithWsa();
        return false;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    const std::string sid = process ? win::processSid(process) : std::string();
    if (process)
        CloseHandle(process);
    if (sid.empty()) {
        setLastSocketError(WSAEACCES);
        return false;
    }
    accountId = sidNumbers().numberOf(sid);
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
    if (!winSockStarted())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.empty() ? nullptr : name.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        setLastSocketError(result != 0 ? winSockCodeForLookup(result, 0) : WinSockCode::HostNotFound);
        return false;
    }
    dottedAddress = dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    ::freeaddrinfo(found);
    return true;
}

bool localHostName(std::string& name) {
    if (!winSockStarted())
        return false;
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        failWithWsa();
        return false;
    }
    name = buffer;
    return true;
}

std::string officialHostName(const std::string& name) {
    if (!winSockStarted())
        return name;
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
    return sidNumbers().numberOf(win::currentSid());
}

std::string accountName(std::uint32_t accountId) {
    return win::accountNameOfSid(sidNumbers().sidOf(accountId));
}

FolderAccess folderAccess(const std::string& folder) {
    FolderAccess access;
    const DWORD attributes = GetFileAttributesW(win::wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return access;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!securityOf(folder, owner, dacl, descriptor))
        return access;
    access.exists = true;
    access.owner = sidNumbers().numberOf(win::sidBytes(owner));
    access.writableByOthers = win::othersAllowed(dacl, owner, win::kWriteRights);
    LocalFree(descriptor);
    return access;
}

FileStatus fileStatus(const std::string& path) {
    FileStatus file;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(win::wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return file;
    FindClose(search);
    file.exists = true;
    file.isSocket = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && found.dwReserved0 == kUnixSocketReparseTag;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (securityOf(path, owner, dacl, descriptor)) {
        file.owner = sidNumbers().numberOf(win::sidBytes(owner));
        LocalFree(descriptor);
    }
    return file;
}
