/*
 * Checks how a broker error is built from an action and a code, and how a code turns into text.
 * The fixture tests go through raised(), which catches what RaiseBrokerError throws, and some
 * first install a fake socket error source. The table test calls BrokerErrorCodeText directly.
 */
#include "Cursor.h"
#include "Rpcberr.h"

#include <gtest/gtest.h>

namespace {

// A failed expectation is recorded without ending the test, so a value must still be returned; its
// code of -1 matches none of the expected codes.
EBrokerError raised(const std::string& action, int code) {
    try {
        RaiseBrokerError(action, code);
    } catch (const EBrokerError& error) {
        return error;
    }
    ADD_FAILURE() << "nothing raised";
    return EBrokerError({}, {}, -1, {});
}

class BrokerErrorTest : public ::testing::Test {
protected:
    // The source outlives the test that set it; without this reset 10054 could leak into the test
    // that expects zero.
    void TearDown() override { SetSocketErrorSource(nullptr); }
};

TEST_F(BrokerErrorTest, CodeZeroTakesTheCurrentSocketError) {
    SetSocketErrorSource([] { return 10054; });
    const EBrokerError error = raised("recv", 0);
    EXPECT_EQ(10054, error.Code);
    EXPECT_EQ("WSAECONNRESET", error.CodeText);
    EXPECT_EQ("recv", error.Action);
    EXPECT_EQ("Error encountered.\r\nFunction was: recv\r\nError was: WSAECONNRESET", error.Message);
    EXPECT_STREQ(error.Message.c_str(), error.what());
}

TEST_F(BrokerErrorTest, CodeZeroWithoutSocketErrorIsZero) {
    const EBrokerError error = raised("connect", 0);
    EXPECT_EQ(0, error.Code);
    EXPECT_EQ("0", error.CodeText);
}

// The source would give 10054, so a result of 0 shows that only code zero consults it.
TEST_F(BrokerErrorTest, NegativeCodeBecomesZeroWithoutAskingTheSocket) {
    SetSocketErrorSource([] { return 10054; });
    const EBrokerError error = raised("send", -7);
    EXPECT_EQ(0, error.Code);
    EXPECT_EQ("0", error.CodeText);
}

TEST_F(BrokerErrorTest, SignOnFailureHasAnEmptyAction) {
    const EBrokerError error = raised("", kSignOnNotCompleted);
    EXPECT_EQ("Error encountered.\r\nFunction was: \r\nError was: Sign-on was not completed.", error.Message);
}

// The cursor is shared state, so the hourglass is set and confirmed first; otherwise the last
// check would pass without any reset.
TEST_F(BrokerErrorTest, ResetsTheCursor) {
    Cursor::current().showHourglass();
    ASSERT_FALSE(Cursor::current().isDefault());
    raised("connect", 10061);
    EXPECT_TRUE(Cursor::current().isDefault());
}

struct CodeCase {
    int code;
    std::string text;
};

class CodeTextTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(CodeTextTest, ComesFromTheTable) {
    EXPECT_EQ(GetParam().text, BrokerErrorCodeText(GetParam().code));
}

// Codes missing from the table come back as their decimal digits, as 10072 does just after the
// last listed 10071. The code forms the test name, so each must be unique and not negative.
INSTANTIATE_TEST_SUITE_P(
    Codes, CodeTextTest,
    ::testing::Values(CodeCase{10004, "WSAEINTR"}, CodeCase{10009, "WSAEBADF"},
                      CodeCase{10040, "WSAEMSGSIZE"}, CodeCase{10054, "WSAECONNRESET"},
                      CodeCase{10061, "WSAECONNREFUSED"}, CodeCase{10071, "WSAEREMOTE"},
                      CodeCase{10093, "WSANOTINITIALISED"}, CodeCase{11001, "WSAHOST_NOT_FOUND"},
                      CodeCase{11004, "WSANO_DATA"}, CodeCase{20002, "M Error - Use ^YGER"},
                      CodeCase{20004, "Sign-on was not completed."},
                      CodeCase{20005, "BrokerConnections list could not be created"},
                      CodeCase{20006, "RpcVersion cannot be empty.\rDefault is 0 (zero)."},
                      CodeCase{20201, "Remote procedure not registered to application."},
                      CodeCase{10101, "10101"}, CodeCase{10072, "10072"}, CodeCase{20003, "20003"},
                      CodeCase{0, "0"}),
    [](const auto& info) { return "Code" + std::to_string(info.param.code); });

} // namespace
