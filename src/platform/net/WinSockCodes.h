#pragma once
// The WinSock error codes that every socket failure is reported as, whatever the system, so that
// the broker's error texts read the same everywhere; and their names.
#include <string>

namespace WinSockCode {
constexpr int None = 0;
constexpr int Interrupted = 10004;     // WSAEINTR: a wait was cut off at its deadline
constexpr int InvalidArgument = 10022; // WSAEINVAL
constexpr int InProgress = 10036;      // WSAEINPROGRESS: a blocking call is already under way
constexpr int NotSocket = 10038;       // WSAENOTSOCK
constexpr int MessageTooLong = 10040;  // WSAEMSGSIZE
constexpr int NetworkDown = 10050;     // WSAENETDOWN: first of the codes of a lost network path
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBufferSpace = 10055;
constexpr int NotConnected = 10057;
constexpr int Shutdown = 10058; // WSAESHUTDOWN: last of the codes of a lost network path
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int NoRecovery = 11003;
constexpr int NoData = 11004;
} // namespace WinSockCode

// The WinSock name of a code ("WSAECONNREFUSED"); empty for a code that is not WinSock's.
std::string winSockCodeName(int code);

// The WinSock code for a system error number; numbers without a counterpart keep their own value.
int winSockCodeForErrno(int errnoValue);
// The WinSock code for a name lookup's result (errnoValue is read for a system failure).
int winSockCodeForLookup(int lookupResult, int errnoValue);

// The WinSock code of this thread's last failed socket operation (like WSAGetLastError).
int lastSocketError();
void setLastSocketError(int code);
