// The main window's activation: connect once, the context on every activation, and the ends.
#include "test_frmmain_support.h"

#include "ConnectFailure.h"
#include "Rpcberr.h"

namespace apptest {
namespace {

TEST_F(FrmMainTest, FirstActivationConnectsSignsOnAndOpensTheContext) {
    activateConnected();
    EXPECT_EQ(1, ui.windows);
    EXPECT_EQ(1, host->server().connectionsServed());
    frm().RPCBroker1.setRemoteProcedure("RQ W/L RETRIVE INSTITUTION(#4)");
    frm().RPCBroker1.Call(); // allowed only in the context
    EXPECT_EQ("HOME HOSPITAL^600", frm().RPCBroker1.Results().at(1));
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(FrmMainTest, TheWindowSystemsActivationRunsTheConnect) {
    // The click is arranged before the window is shown, because the modal dialog comes up inside
    // the activation and control does not return to the test until it is answered.
    onModal("rpcConfig", [](QWidget& dialog) { child<QPushButton>(dialog, "btnOk").click(); });
    frm().show();
    frm().activateWindow();
    QElapsedTimer timer;
    timer.start();
    // Nothing calls FormActivate here, so events have to be pumped until the connect has run. The
    // 5 seconds keep a missed activation from hanging the test; the check below then fails with
    // the broker's last error.
    while (!frm().RPCBroker1.Connected() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(frm().RPCBroker1.Connected()) << frm().RPCBroker1.LastError;
}

TEST_F(FrmMainTest, ALaterActivationAsksForTheContextAgainWithoutConnecting) {
    activateConnected();
    // The first activation has already asked for the context, so only the difference counts: one
    // more request after the second activation.
    const int contexts = accepted("KQM CREATE CONTEXT");
    frm().FormActivate(); // "Connect To" would fail the test by never being answered
    EXPECT_EQ(contexts + 1, accepted("KQM CREATE CONTEXT"));
    EXPECT_EQ(1, host->server().connectionsServed());
    EXPECT_EQ(1, ui.windows);
    EXPECT_FALSE(frm().Terminated());
}

TEST_F(FrmMainTest, CancelInConnectToEndsWithoutConnectingOrAskingForTheContext) {
    int ended = 0;
    // Hooked up before activate, since the signal comes during the activation and a later
    // connection would miss it.
    QObject::connect(&frm(), &TFrmMain::terminateRequested, [&] { ++ended; });
    activate("btnCancel");
    EXPECT_TRUE(frm().Terminated());
    EXPECT_EQ(1, ended);
    EXPECT_EQ(0, host->server().connectionsServed());
    EXPECT_EQ(0, accepted("KQM CREATE CONTEXT"));
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(FrmMainTest, ARefusedSignOnShowsTheMessageAndEnds) {
    // Only the verify code is spoiled, and before activate, which is where the sign-on takes
    // place.
    ui.verify = "WRONG1234";
    activate();
    EXPECT_TRUE(frm().Terminated());
    EXPECT_FALSE(frm().RPCBroker1.Connected());
    // The reason is built with connectFailureReason, so this checks which error code and host text
    // reach the message, not the wording.
    EXPECT_EQ(std::vector<std::string>{std::string(kConnectFailedText) + "\n" +
                                       connectFailureReason(EBrokerError("", "", kSignOnNotCompleted, ""),
                                                            "Invalid Access/Verify Codes")},
              dialogs.texts);
}

TEST_F(FrmMainTest, WithoutASignOnWindowTheConnectFailsWithTheMessage) {
    BrokerUi::install(nullptr); // the broker's own seam: no window to sign on with
    activate();
    EXPECT_TRUE(frm().Terminated());
    EXPECT_EQ(std::vector<std::string>{std::string(kConnectFailedText) +
                                       "\nThe host refused the sign-on: No sign-on window is available."},
              dialogs.texts);
}

// The connection was made: the message names the context, not a failed connection.
TEST_F(FrmMainTest, ARefusedContextSaysSoAndEnds) {
    ui.access = "NOCTX123";
    // The pair is good enough to sign on, as the Connected check shows; the refusal comes only at
    // the context.
    ui.verify = "NOCTXVERIFY4";
    activate();
    EXPECT_TRUE(frm().RPCBroker1.Connected());
    EXPECT_TRUE(frm().Terminated());
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(std::string::npos, dialogs.texts[0].find(kConnectFailedText)) << dialogs.texts[0];
    EXPECT_NE(std::string::npos, dialogs.texts[0].find("\"RQ WAIT LIST GUI\"")) << dialogs.texts[0];
}

TEST_F(FrmMainTest, ExitEndsAndTheBrokerSaysGoodbyeWhenTheWindowGoes) {
    activateConnected();
    frm().Exit1Click();
    EXPECT_TRUE(frm().Terminated());
    // Exit alone leaves the window object alive. Destroying it is what the wait for the goodbye
    // depends on, and frm() must not be used after this.
    window.reset();
    EXPECT_TRUE(waitForGoodbye());
}

TEST_F(FrmMainTest, ClosingTheWindowDisconnectsFirst) {
    activateConnected();
    frm().show();
    frm().close();
    // Checked while the window object still exists: closing disconnects by itself and does not
    // wait for the destructor.
    EXPECT_FALSE(frm().RPCBroker1.Connected());
    EXPECT_TRUE(frm().Terminated());
    EXPECT_TRUE(waitForGoodbye());
}

// A port text that is no port does not reach the broker: it fails like a refused connect.
struct PortCase {
    const char* name;
    // Kept as text, since most cases could not be held in a number.
    std::string port;
};

class BadPortTest : public FrmMainTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(BadPortTest, EndsWithTheConnectMessageAndNoConnection) {
    useServer("127.0.0.1," + GetParam().port);
    activate();
    EXPECT_TRUE(frm().Terminated());
    EXPECT_EQ(std::vector<std::string>{std::string(kConnectFailedText) + "\n" + badPortReason(GetParam().port)},
              dialogs.texts);
    EXPECT_EQ(0, host->server().connectionsServed());
    EXPECT_EQ(0, ui.windows);
}

// 65536 is one above the highest port, 65535. "$23F0" is 9200 in hexadecimal, and with " 9200" and
// "-9200" it stands for texts that a lenient number parser could let through.
INSTANTIATE_TEST_SUITE_P(Texts, BadPortTest,
                         ::testing::Values(PortCase{"Empty", ""}, PortCase{"Letters", "abc"},
                                           PortCase{"Zero", "0"}, PortCase{"AboveRange", "65536"},
                                           PortCase{"Negative", "-9200"}, PortCase{"Blank", " 9200"},
                                           PortCase{"Hex", "$23F0"}, PortCase{"Fraction", "92.5"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
