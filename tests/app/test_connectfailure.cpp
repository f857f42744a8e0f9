// The reason line under the connect message, for each end the broker reports.
#include "ConnectFailure.h"

#include "Rpcberr.h"
#include "Socket.h"

#include <gtest/gtest.h>

namespace {

// One way a connection can end and the sentence expected for it. code and codeText go into the
// broker's error, while loginErrorText is handed over separately. name becomes part of the test's
// name, so it must be unique and hold only letters and digits.
struct EndCase {
    const char* name;
    int code;
    const char* codeText;
    const char* loginErrorText;
    const char* reason;
};

// Instantiated under the prefix Ends, so its tests run as "Ends/ConnectFailureReason" and stay
// apart from the plain test of the same suite name below.
class ConnectFailureReason : public ::testing::TestWithParam<EndCase> {};

TEST_P(ConnectFailureReason, NamesTheEndAndWhatToDo) {
    const EndCase& c = GetParam();
    const EBrokerError error("", "", c.code, c.codeText);
    EXPECT_EQ(connectFailureReason(error, c.loginErrorText), c.reason);
}

// The rows with kSignOnNotCompleted differ only in the login text: four known situations get their
// wording from it, the host's lock message is quoted in full, and an empty text gives the general
// sentence. For a lost connection the code text appears in brackets when it is a name such as
// WSAECONNRESET, but not when it is "0".
INSTANTIATE_TEST_SUITE_P(
    Ends, ConnectFailureReason,
    ::testing::Values(
        EndCase{"SignOnCancelled", kSignOnNotCompleted, "", "User Cancelled Login Process",
                "The sign-on was cancelled. Start the tool again to sign on."},
        EndCase{"DivisionNotChosen", kSignOnNotCompleted, "", "Failed to select Division",
                "No division was chosen. Start the tool again and choose the division to work in."},
        EndCase{"AccessCodeLocked", kSignOnNotCompleted, "",
                "Too many invalid sign-on attempts. This access code is locked for 10 minutes; try again later.",
                "The host refused the sign-on: Too many invalid sign-on attempts. This access code is "
                "locked for 10 minutes; try again later."},
        EndCase{"VerifyCodeNotChanged", kSignOnNotCompleted, "", "Expired Verify Code",
                "The verify code has expired and was not changed. Start the tool again and change it."},
        EndCase{"NoReason", kSignOnNotCompleted, "", "",
                "The sign-on was not completed. Start the tool again to sign on."},
        EndCase{"ConnectionLost", 10054, "WSAECONNRESET", "",
                "The connection to the server was lost (WSAECONNRESET). Check the network and the server, "
                "then connect again."},
        EndCase{"ClosedByTheHost", 0, "0", "",
                "The connection to the server was lost. Check the network and the server, then connect "
                "again."},
        EndCase{"ConnectionRefused", WinSockCode::ConnectionRefused, "WSAECONNREFUSED", "",
                "The server refused the connection. Check the server name and port in \"Connect To\", or "
                "whether the server is running."},
        EndCase{"NoAnswerInTime", WinSockCode::Interrupted, "WSAEINTR", "",
                "The server did not answer in time. Check the network and the server, then connect "
                "again."}),
    [](const auto& info) { return std::string(info.param.name); });

// An M error shows the code text first and the error's second argument in brackets after it. The
// login text is filled in here to prove that it does not reach the sentence.
TEST(ConnectFailureReason, AnMErrorNamesTheHostsText) {
    const EBrokerError error("", "<UNDEFINED>X^Y", kMError, "M Error - Use ^YGER");
    EXPECT_EQ(connectFailureReason(error, "ignored"),
              "The server reported an error: M Error - Use ^YGER (<UNDEFINED>X^Y)");
}

} // namespace
