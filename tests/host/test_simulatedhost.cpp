// The simulated host through the network: the project's broker signs on silently against it.
#include "test_simulatedhost_support.h"

#include "../support/LoopbackHost.h"
#include "test_hostserver_client.h"

#include "Trpcb.h"
#include "WSockc.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace hosttest {
namespace {

// Tests drive a real broker over loopback against the fixture's host. A test holds its broker in a
// local unique_ptr, so the broker is destroyed before the fixture's host is.
class BrokerHostTest : public NetworkHostFixture {
protected:
    // Returns the broker still unconnected, so a test can preset a division before
    // setConnected(true) runs the sign-on. With semQuiet, the tests read failures from LastError.
    std::unique_ptr<TRPCBroker> makeBroker(const std::string& access, const std::string& verify) {
        auto broker = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker, host->server().port(), access, verify);
        broker->ShowErrorMsgs = semQuiet;
        return broker;
    }
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A failed sign-on therefore still hands back a broker, and the caller goes
    // on with it.
    std::unique_ptr<TRPCBroker> connect(const TestUser& user) {
        auto broker = makeBroker(user.access, user.verify);
        broker->setConnected(true);
        EXPECT_TRUE(broker->Connected()) << broker->LastError;
        return broker;
    }

    // Until the host has served the goodbye of every connection and forgotten its session.
    bool waitForNoSessions() {
        // Handles pending Qt events in turns of at most 10 ms, for about 10 s in all.
        QElapsedTimer timer;
        timer.start();
        while (host->sessionCount() > 0 && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Counts afresh, so a session that ended during the last turn still passes as gone.
        return host->sessionCount() == 0;
    }
};

TEST_F(BrokerHostTest, AcceptedCodesSignOnAndTheContextOpens) {
    auto broker = connect(kOne);
    EXPECT_TRUE(broker->CreateContext(kContext));
    broker->setRemoteProcedure("RQ W/L RETRIVE INSTITUTION(#4)");
    broker->Call();
    // The first line counts the rows after it: "2", then two institutions.
    EXPECT_EQ((std::vector<std::string>{"2", "HOME HOSPITAL^600", "NORTH HOSPITAL^600A"}), broker->Results());
}

// One sign-on that must fail. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits or underscores.
struct RefusedSignOnCase {
    const char* name;
    std::string access;
    std::string verify;
    std::string division; // preset division
    std::string errorText;
};

class RefusedSignOnTest : public BrokerHostTest, public ::testing::WithParamInterface<RefusedSignOnCase> {};

// The division has to be set before setConnected. The exact reason is expected in
// LogIn().ErrorText, while LastError need only contain the general sentence.
TEST_P(RefusedSignOnTest, ConnectFailsWithTheReason) {
    auto broker = makeBroker(GetParam().access, GetParam().verify);
    broker->LogIn().Division = GetParam().division;
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(GetParam().errorText, broker->LogIn().ErrorText);
    EXPECT_NE(std::string::npos, broker->LastError.find("Sign-on was not completed.")) << broker->LastError;
}

// A wrong verify code and an unknown access code must give the same text, so the answer does not
// tell which was wrong. "999" is none of kMulti's divisions 600, 600A and 10. A full name reads
// Rules/RefusedSignOnTest.ConnectFailsWithTheReason/WrongVerifyCode.
INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedSignOnTest,
    ::testing::Values(
        RefusedSignOnCase{"WrongVerifyCode", kOne.access, "WRONG1234", "", "Invalid Access/Verify Codes"},
        RefusedSignOnCase{"UnknownAccessCode", "NOBODY99", "WRONG1234", "", "Invalid Access/Verify Codes"},
        RefusedSignOnCase{"ExpiredVerifyCode", kExpired.access, kExpired.verify, "", "Expired Verify Code"},
        RefusedSignOnCase{"SeveralDivisionsNonePreset", kMulti.access, kMulti.verify, "",
                          "No Division Selected"},
        RefusedSignOnCase{"DivisionNotTheUsers", kMulti.access, kMulti.verify, "999", "Invalid Division"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrokerHostTest, ThreeFailuresLockTheAccessCodeForLaterConnects) {
    // Each broker is a temporary that dies at the end of its statement, so the three failures come
    // from separate connections and the lock has to outlive them.
    for (int i = 0; i < 3; ++i)
        makeBroker(kOne.access, "WRONG1234")->setConnected(true);
    auto broker = makeBroker(kOne.access, kOne.verify);
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    // The host's clock moves only when a test moves it, so the lock holds until this step, from
    // 1800000000 to 1800000600.
    now += 600;
    EXPECT_TRUE(connect(kOne)->Connected());
}

TEST_F(BrokerHostTest, PresetDivisionIsSetAndShowsInTheUserDetails) {
    auto broker = makeBroker(kMulti.access, kMulti.verify);
    broker->LogIn().Division = "600A";
    broker->setConnected(true);
    ASSERT_TRUE(broker->Connected()) << broker->LastError;
    // A count, then one row per division; only the 600A row ends in 1.
    EXPECT_EQ((std::vector<std::string>{"3", "^HOME^600^0", "^NORTH^600A^1", "^SOUTH^10^0"}),
              broker->LogIn().DivisionList);
    EXPECT_EQ("202", broker->User().Info0);
    EXPECT_EQ("MULTI,USER", broker->User().Info1);
    EXPECT_EQ("600A^NORTH", broker->User().Division);
    EXPECT_EQ("i7", broker->User().Info7);
}

TEST_F(BrokerHostTest, ExpiredVerifyCodeChangedOnOneConnectionIsAcceptedOnTheNext) {
    // Calls the socket layer directly, since a broker's own sign-on ends in failure on an expired
    // code, as the ExpiredVerifyCode case shows.
    const int handle = OpenConnection(false, "127.0.0.1", host->server().port(), 1);
    ASSERT_GT(handle, 0);
    TParams params;
    std::string first, second;
    params[0].ParamType = ptLiteral;
    params[0].Value = codesParam(kExpired.access, kExpired.verify);
    // The third reply line is "1" for the expired code; at(2) throws if the reply is shorter.
    EXPECT_EQ("1",
              SplitReplyLines(CallProcedure(handle, "ZNS AV CODE", "0", params, 1, first, second)).at(2));
    params[0].Value = cvcParam(kExpired.verify, "CHANGED88", "CHANGED88");
    EXPECT_EQ("0", CallProcedure(handle, "ZNS CVC", "0", params, 1, first, second));
    EXPECT_EQ("", first);
    CloseConnection(handle);

    auto broker = connect(TestUser{kExpired.access, "CHANGED88", kExpired.number});
    EXPECT_TRUE(broker->CreateContext(kContext));
}

// The shortdate test has this same record accepted by the import check, so the refusal comes from
// the missing context and not from the data. The empty store shows that nothing was written.
TEST_F(BrokerHostTest, ApplicationCallBeforeTheContextIsRefusedInTheFirstPacket) {
    auto broker = connect(kOne);
    broker->setRemoteProcedure(kImport);
    broker->Param()[0].ParamType = ptLiteral;
    broker->Param()[0].Value = "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^";
    broker->Call();
    EXPECT_EQ("Application context has not been created!", broker->LastError);
    EXPECT_TRUE(broker->Results().empty());
    EXPECT_TRUE(host->store().waitListEntries().empty());
}

TEST_F(BrokerHostTest, ImportThroughTheBrokerAndALogWithoutCodes) {
    // 51 characters long, so the log line expected below reads "params 51 -> accepted": the size
    // stands there in place of the patient's data.
    const std::string record = "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^01/15/2027";
    {
        auto broker = connect(kOne);
        ASSERT_TRUE(broker->CreateContext(kContext));
        broker->setRemoteProcedure(kImport);
        broker->Param()[0].ParamType = ptLiteral;
        broker->Param()[0].Value = record;
        EXPECT_EQ("1", broker->CallToString());
    }
    // Leaving the block destroyed the broker. The log is copied only after this wait, because the
    // host's threads write to it while they serve connections.
    EXPECT_TRUE(waitForNoSessions()) << "the host forgets a closed connection";
    EXPECT_EQ(1u, host->store().waitListEntries().size());
    const std::string text = log.str();
    EXPECT_NE(std::string::npos,
              text.find("\"RQ W/L IMPORT API\" params " + std::to_string(record.size()) + " -> accepted"));
    EXPECT_NE(std::string::npos, text.find("connection closed"));
    EXPECT_EQ(std::string::npos, text.find(kOne.access));
    EXPECT_EQ(std::string::npos, text.find(kOne.verify));
}

TEST_F(BrokerHostTest, APersonHasMinutesToSignOn) {
    EXPECT_GE(host->server().limits().signOnTimeout, std::chrono::seconds(300));
}

// What only the server sees, a handshake giving way and a call a fault refuses, still reaches the
// request log, escaped.
TEST_F(BrokerHostTest, EvictionsAndFaultedCallsAreLoggedEscaped) {
    using namespace rawclient;
    using tarvikhost::ReplyFault;
    // Changes a copy of the current limits, so the other settings keep their values.
    tarvikhost::ServerLimits limits = host->server().limits();
    limits.maxHandshakes = 1;
    host->server().setLimits(limits);
    // Connects but sends nothing, so it stays in its handshake and fills the single place until
    // the newcomer arrives. The two source addresses let the log line show which one gave way.
    const Socket older = connectTo(host->server().port(), "127.0.0.2");
    ASSERT_TRUE(older.valid());
    const Socket newer = openSession(host->server().port(), "127.0.0.3");
    ASSERT_TRUE(newer.valid());
    EXPECT_TRUE(closedByPeer(older));
    EXPECT_EQ(1, host->server().connectionsEvicted());

    ReplyFault refuse;
    refuse.kind = ReplyFault::Kind::Refuse;
    // Holds an escape and a bell character, which the log must show as the printable text \x1B and
    // \x07.
    refuse.text = "bad \x1b[31mred\x07";
    host->server().setProcedureFault("XUS SIGNON SETUP", refuse);
    // Makes room again, so the session for the refused call does not depend on the single
    // handshake place.
    limits.maxHandshakes = 100;
    host->server().setLimits(limits);
    const Socket session = openSession(host->server().port());
    // A refused reply counts as complete too, since readReply checks only the packet lengths and
    // the closing byte 04. The empty item list is what the log shows as "params none".
    ASSERT_TRUE(roundTrip(session, callMessage("XUS SIGNON SETUP", "0", {})).complete);
    const std::string text = log.str();
    EXPECT_NE(std::string::npos,
              text.find("handshake from \"127.0.0.2\" gave way to a newcomer from \"127.0.0.3\""))
        << text;
    EXPECT_NE(std::string::npos,
              text.find("\"XUS SIGNON SETUP\" params none -> refused: bad \\x1B[31mred\\x07"))
        << text;
}

} // namespace
} // namespace hosttest
