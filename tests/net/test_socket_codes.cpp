// System errors as the WinSock codes and names that the broker's error texts are built from.
#include "Deadline.h"
#include "WinSockCodes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>
#include <string>

namespace {

struct CodeCase {
    const char* name;
    bool lookup; // a getaddrinfo result rather than an errno value
    int value;
    int code;
    const char* codeName; // empty: not a WinSock code
};

class SocketCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(SocketCodeTest, MapsToTheWinSockCode) {
    const CodeCase& row = GetParam();
    const int code = row.lookup ? winSockCodeForLookup(row.value, 0) : winSockCodeForErrno(row.value);
    EXPECT_EQ(row.code, code);
    EXPECT_EQ(row.codeName, winSockCodeName(code));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SocketCodeTest,
    ::testing::Values(CodeCase{"Refused", false, ECONNREFUSED, 10061, "WSAECONNREFUSED"},
                      CodeCase{"Reset", false, ECONNRESET, 10054, "WSAECONNRESET"},
                      // A broken pipe means the peer's end is gone: a reset, as WinSock reports it.
                      CodeCase{"BrokenPipe", false, EPIPE, 10054, "WSAECONNRESET"},
                      CodeCase{"Aborted", false, ECONNABORTED, 10053, "WSAECONNABORTED"},
                      CodeCase{"TimedOut", false, ETIMEDOUT, 10060, "WSAETIMEDOUT"},
                      CodeCase{"NetUnreachable", false, ENETUNREACH, 10051, "WSAENETUNREACH"},
                      CodeCase{"HostUnreachable", false, EHOSTUNREACH, 10065, "WSAEHOSTUNREACH"},
                      CodeCase{"NotConnected", false, ENOTCONN, 10057, "WSAENOTCONN"},
                      CodeCase{"AddressInUse", false, EADDRINUSE, 10048, "WSAEADDRINUSE"},
                      CodeCase{"AddressNotAvailable", false, EADDRNOTAVAIL, 10049, "WSAEADDRNOTAVAIL"},
                      CodeCase{"TooManyFiles", false, EMFILE, 10024, "WSAEMFILE"},
                      CodeCase{"Invalid", false, EINVAL, 10022, "WSAEINVAL"},
                      CodeCase{"NetDown", false, ENETDOWN, 10050, "WSAENETDOWN"},
                      CodeCase{"MessageSize", false, EMSGSIZE, 10040, "WSAEMSGSIZE"},
                      CodeCase{"NoCounterpart", false, EIO, EIO, ""},
                      CodeCase{"NameNotFound", true, EAI_NONAME, 11001, "WSAHOST_NOT_FOUND"},
                      CodeCase{"TryAgain", true, EAI_AGAIN, 11002, "WSATRY_AGAIN"},
                      CodeCase{"LookupFailed", true, EAI_FAIL, 11003, "WSANO_RECOVERY"},
                      CodeCase{"NoAddress", true, EAI_NODATA, 11004, "WSANO_DATA"}),
    [](const auto& info) { return std::string(info.param.name); });

// poll takes an int of milliseconds: a deadline weeks away must not wrap to a negative wait,
// which would wait for ever.
TEST(DeadlineTest, WaitOfWeeksStaysAPositiveWait) {
    const Deadline farAway = Deadline::after(std::chrono::hours(24 * 30));
    EXPECT_GT(farAway.remainingMs(), 24 * 3600 * 1000);
    EXPECT_FALSE(farAway.expired());
}

} // namespace
