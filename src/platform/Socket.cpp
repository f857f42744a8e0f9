/*
 * Runs IPv4 TCP on non-blocking descriptors and builds its waits out of poll, so that connecting,
 * accepting, sending and receiving end at the caller's Deadline. Accepting, sending and receiving
 * try the system call first; when it would block, readyToRetry hands over to waitReady and the
 * call is then made again. Failures become WinSock numbers in a per-thread variable that a
 * successful call normally leaves as it was, so its value means something only after a failure.
 * Deadlines read their time from TransportClock, whose source is shared by all threads.
 */
#include "Socket.h"

#include "Events.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <unordered_map>

namespace {

// Kept per thread, so that a failure on one thread cannot replace the code another is about to
// read.
thread_local int lastError = WinSockCode::None;

// While waiting with events, they are handled at least this often.
constexpr int kEventSliceMs = 50;
// While another clock is installed, it is read at least this often.
constexpr int kClockSliceMs = 5;

std::atomic<TransportClock::Source> clockSource{nullptr};

int fdOf(std::intptr_t native) {
    return static_cast<int>(native);
}

void failWithErrno() {
    lastError = winSockCodeForErrno(errno);
}

// Waits until the socket is ready for the events or has an error to report; false with the
// deadline's code when it expires first.
bool waitReady(int fd, short events, const Deadline& deadline) {
    // Each round asks the deadline again for the time left, so interruptions and slices do not
    // lengthen the whole wait. With 120 ms left and events handled, the rounds sleep about 50, 50
    // and 20 ms.
    for (;;) {
        int timeout = deadline.remainingMs();
        // A negative timeout means no deadline, which poll would take as an endless sleep, so it
        // is cut to a slice just like one that is too long.
        if (deadline.handlesEvents() && (timeout < 0 || timeout > kEventSliceMs))
            timeout = kEventSliceMs;
        if (TransportClock::replaced() && (timeout < 0 || timeout > kClockSliceMs))
            timeout = kClockSliceMs;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        // Readiness is looked at before expiry: with a deadline already past, the timeout is 0,
        // poll still checks once and a ready socket wins. Error and hang-up conditions also count
        // as ready; the caller's next call on the socket then reports them.
        if (ready > 0)
            return true;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            failWithErrno();
            return false;
        }
        // A poll that timed out may only have finished a slice, so the deadline's own clock
        // decides whether the wait is over.
        if (deadline.expired()) {
            lastError = deadline.expiryCode();
            return false;
        }
        if (deadline.handlesEvents())
            processMessages();
    }
}

// After a non-blocking call failed: true when the call is to be made again, at once after an
// interruption or once the socket is ready for the events; false with the error set otherwise.
bool readyToRetry(int fd, short events, const Deadline& deadline) {
    // Reads errno as the failed call left it, so nothing that could change errno may come between
    // that call and this function.
    if (errno == EINTR)
        return true;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
        failWithErrno();
        return false;
    }
    return waitReady(fd, events, deadline);
}

// Takes numeric addresses only; a host name fails here with 10022 and has to go through
// resolveIPv4 first.
bool toSockAddr(const std::string& dottedAddress, std::uint16_t port, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) {
        lastError = winSockCodeForErrno(EINVAL);
        return false;
    }
    return true;
}

std::string dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

} // namespace

TransportClock::time_point TransportClock::now() {
    const Source source = clockSource.load();
    return source ? source() : std::chrono::steady_clock::now();
}

void TransportClock::install(Source source) {
    clockSource = source;
}

bool TransportClock::replaced() {
    return clockSource.load() != nullptr;
}

Deadline Deadline::never() {
    return Deadline();
}

Deadline Deadline::at(Clock::time_point when, int expiryCode) {
    Deadline deadline;
    deadline.when_ = when;
    deadline.expiryCode_ = expiryCode;
    deadline.never_ = false;
    return deadline;
}

// The end is fixed at this moment, so one Deadline passed to several calls limits their total
// time, not each call separately.
Deadline Deadline::after(std::chrono::milliseconds span, int expiryCode) {
    return at(TransportClock::now() + span, expiryCode);
}

// Works on a copy; the deadline it is called on keeps its own setting.
Deadline Deadline::withEvents() const {
    Deadline deadline = *this;
    deadline.events_ = true;
    return deadline;
}

bool Deadline::expired() const {
    return !never_ && TransportClock::now() >= when_;
}

// Rounding up matters for the last fraction: 0.3 ms left gives 1, whereas 0 would make waitReady
// poll in a tight loop until the deadline was due.
int Deadline::remainingMs() const {
    if (never_)
        return -1;
    const auto left = when_ - TransportClock::now();
    if (left <= Clock::duration::zero())
        return 0;
    // A deadline weeks away would overflow poll's int; the wait is then repeated until it is due.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

TcpSocket::~TcpSocket() {
    if (isOpen())
        ::close(fdOf(native_));
}

bool TcpSocket::create() {
    // The deadlines depend on SOCK_NONBLOCK, since a blocking descriptor would wait inside the
    // system call itself. SOCK_CLOEXEC keeps the descriptor out of programs the process starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        failWithErrno();
        return false;
    }
    native_ = fd;
    return true;
}

bool TcpSocket::connect(const std::string& dottedAddress, std::uint16_t port, const Deadline& deadline) {
    sockaddr_in address;
    if (!toSockAddr(dottedAddress, port, address))
        return false;
    const int fd = fdOf(native_);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // An interrupted connect goes on in the background just like one in progress, so both are
    // waited for and the call is not repeated.
    if (errno != EINPROGRESS && errno != EINTR) {
        failWithErrno();
        return false;
    }
    if (!waitReady(fd, POLLOUT, deadline))
        return false;
    // Becoming writable only says that the attempt has ended. SO_ERROR holds its outcome: 0 for a
    // connection, or for example ECONNREFUSED, which is reported as 10061.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        failWithErrno();
        return false;
    }
    if (error != 0) {
        lastError = winSockCodeForErrno(error);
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

bool TcpSocket::listen(int backlog) {
    if (::listen(fdOf(native_), backlog) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

// Needs a socket that is already bound and listening. On failure peerAddress keeps its old
// content.
std::unique_ptr<TcpSocket> TcpSocket::accept(const Deadline& deadline, std::string& peerAddress) {
    const int fd = fdOf(native_);
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int accepted =
            ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            peerAddress = dotted(peer.sin_addr);
            // The constructor that takes a descriptor is private, so std::make_unique could not
            // call it.
            return std::unique_ptr<TcpSocket>(new TcpSocket(accepted));
        }
        // This caller gave up while still queued; that is no failure of the listening socket, so
        // the next one is tried.
        if (errno == ECONNABORTED)
            continue;
        if (!readyToRetry(fd, POLLIN, deadline))
            return nullptr;
    }
}

// After binding to port 0 this tells which port the system picked.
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

bool TcpSocket::setResetOnClose() {
    // With linger on and a time of zero, closing discards data not yet sent instead of delivering
    // it in the background.
    const linger reset{1, 0};
    if (::setsockopt(fdOf(native_), SOL_SOCKET, SO_LINGER, &reset, sizeof reset) != 0) {
        failWithErrno();
        return false;
    }
    return true;
}

bool TcpSocket::close() {
    const int fd = fdOf(native_);
    // Cleared before the system call, so that isOpen turns false even when closing fails and the
    // destructor does not close the same number again.
    native_ = -1;
    // The descriptor is released even when close reports an error: retrying could close a
    // descriptor that another part of the process has been given meanwhile.
    if (::close(fd) != 0 && errno != EINTR) {
        failWithErrno();
        return false;
    }
    return true;
}

// If 600 of 1000 bytes are taken, the next send starts at offset 600. After a failure part of the
// text may already have gone out, and the count is not reported. An empty text succeeds without
// any send.
bool TcpSocket::sendAll(const std::string& bytes, const Deadline& deadline) {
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

// The size must be above zero, because a zero-byte read also returns 0 and would look like a
// closed connection.
long TcpSocket::receive(char* buffer, std::size_t size, const Deadline& deadline) {
    const int fd = fdOf(native_);
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, size, 0);
        if (count > 0)
            return static_cast<long>(count);
        if (count == 0) {
            lastError = WinSockCode::None; // an orderly close is no socket error
            return 0;
        }
        if (!readyToRetry(fd, POLLIN, deadline))
            return -1;
    }
}

// MSG_PEEK leaves the byte in the queue for the next receive. A closed connection and an error
// both give false, and the last error code is not touched.
bool TcpSocket::hasUnreadBytes() const {
    char byte = 0;
    return ::recv(fdOf(native_), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

int lastSocketError() {
    return lastError;
}
void setLastSocketError(int code) {
    lastError = code;
}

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
    // Several errno values can share one code, as EMFILE and ENFILE share 10024, so the mapping
    // cannot be turned back.
    const auto it = codes.find(errnoValue);
    return it != codes.end() ? it->second : errnoValue;
}

// Lookup results are numbered separately from errno, hence their own mapping. Only EAI_SYSTEM
// refers to errno, which must therefore be taken straight after getaddrinfo.
int winSockCodeForLookup(int lookupResult, int errnoValue) {
    switch (lookupResult) {
    case 0:
        return WinSockCode::None;
    case EAI_NONAME:
        return 11001; // WSAHOST_NOT_FOUND
    case EAI_AGAIN:
        return 11002; // WSATRY_AGAIN
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return 11004; // WSANO_DATA: the name exists but has no IPv4 address
    case EAI_MEMORY:
        return 10055; // WSAENOBUFS
    case EAI_SYSTEM:
        return winSockCodeForErrno(errnoValue);
    default:
        return 11003; // WSANO_RECOVERY
    }
}

bool resolveIPv4(const std::string& name, std::string& dottedAddress) {
    in_addr numeric{};
    if (::inet_pton(AF_INET, name.c_str(), &numeric) == 1) {
        dottedAddress = name;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the lookup would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    if (result != 0 || !found) {
        lastError = result != 0 ? winSockCodeForLookup(result, errno) : WinSockCode::HostNotFound;
        return false;
    }
    // The hints allow AF_INET only, which is what makes this cast valid. The text is copied out
    // before the list is freed.
    dottedAddress = dotted(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr);
    ::freeaddrinfo(found);
    return true;
}

bool localHostName(std::string& name) {
    // The last byte is withheld from gethostname and stays zero, so the name is terminated even if
    // it was cut short.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) {
        failWithErrno();
        return false;
    }
    name = buffer;
    return true;
}

// A failed lookup is not an error here and leaves lastSocketError() unchanged.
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
