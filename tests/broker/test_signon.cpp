// The sign-on sequence through the broker's connect: the silent path's outcomes, the state it
// leaves, the login object, and the window path through the GUI seam.
#include "test_broker_support.h"

#include "Divisions.h"
#include "RpcSLogin.h"

namespace brokertest {
namespace {

// The first line is the count. In the lines after it the second ^-piece is the name and the third
// is the number sent back as the choice.
const std::vector<std::string> kTwoDivisions = {"2", "^Main Clinic^500^1", "^East Clinic^600^0"};

// One silent sign-on: what the host answers, how the login is set, and what must come of it.
struct SilentCase {
    std::string name;
    // The sixth line tells whether the host already counts the user as signed on: "0" means the
    // codes must still be validated, "1" skips that.
    std::vector<std::string> setup = {"TESTSERVER", "VOL", "UCI", "9200", "", "0"};
    std::vector<std::string> avReply; // empty: the host checks the codes itself
    std::vector<std::string> divisions = {"0"};
    std::vector<std::string> divisionSet = {"1"};
    TLoginMode mode = lmAVCodes;
    std::string appHandle;
    std::string division;
    bool promptDivision = false;

    // Expected results start here. The defaults describe accepted codes without divisions, so a
    // row states only how it differs from that.
    bool signedOn = true;
    std::string errorText;
    bool validationSent = true;
    bool userInfoFetched = false;
};

// gtest finds this by argument-dependent lookup and prints the row's name in failure messages.
void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

// Starts from the defaults and lets the caller's function change them, so one row's changes cannot
// leak into another.
SilentCase row(std::string name, const std::function<void(SilentCase&)>& tweak) {
    SilentCase c;
    c.name = std::move(name);
    tweak(c);
    return c;
}

class SilentSignOnTest : public BrokerTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentSignOnTest, Outcome) {
    const SilentCase& c = GetParam();
    host.setLines("ZNS SIGNON SETUP", c.setup);
    if (!c.avReply.empty())
        host.setLines("ZNS AV CODE", c.avReply);
    host.setLines("ZNS DIVISION GET", c.divisions);
    host.setLines("ZNS DIVISION SET", c.divisionSet);
    auto broker = makeBroker();
    // In this mode a failed connect leaves its text in LastError and does not throw, so the checks
    // below can run for failures too.
    broker->ShowErrorMsgs = semQuiet;
    TTorvoLogin& login = broker->LogIn();
    login.Mode = c.mode;
    login.AppHandle = c.appHandle;
    login.Division = c.division;
    login.PromptDivision = c.promptDivision;

    broker->setConnected(true);

    EXPECT_EQ(broker->Connected(), c.signedOn);
    EXPECT_EQ(login.ErrorText, c.errorText);
    // LastError is the general message, with the login's own text on a further line when there is
    // one. A failed sign-on must also leave no connection open at the host.
    if (!c.signedOn) {
        const std::string message = BrokerErrorMessage("", "Sign-on was not completed.");
        EXPECT_EQ(broker->LastError, c.errorText.empty() ? message : message + "\n" + c.errorText);
        EXPECT_EQ(host.server.connectionCount(), 0);
    }
    EXPECT_EQ(host.count("ZNS AV CODE"), c.validationSent ? 1 : 0);
    EXPECT_EQ(host.count("ZNS GET USER INFO"), c.userInfoFetched ? 1 : 0);
    // Accepted codes without divisions do not fetch the user details, so Info1 stays empty even
    // though the sign-on succeeded.
    EXPECT_EQ(broker->User().Info1, c.userInfoFetched ? "CLERK,ONE" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SilentSignOnTest,
    ::testing::Values(
        row("AcceptedCodesWithoutDivisions", [](SilentCase&) {}),
        row("UserNumberWithLeadingZero",
            [](SilentCase& c) {
                // The first line of the reply is the user number and is read as a number, so "01"
                // is as good as "1".
                c.avReply = {"01", "0", "0", ""};
            }),
        row("NegativeUserNumber",
            [](SilentCase& c) {
                c.avReply = {"-5", "0", "0", "Odd reply"};
                c.signedOn = false;
                c.errorText = "Odd reply";
            }),
        row("ExpiredVerifyCode",
            [](SilentCase& c) {
                c.avReply = {"0", "0", "1", "VERIFY CODE must be changed."};
                c.signedOn = false;
                c.errorText = "Expired Verify Code";
            }),
        row("InvalidCodes",
            [](SilentCase& c) {
                c.avReply = {"0", "0", "0", "Not a valid ACCESS CODE/VERIFY CODE pair."};
                c.signedOn = false;
                c.errorText = "Invalid Access/Verify Codes";
            }),
        row("OtherRefusalGivesLineThree",
            [](SilentCase& c) {
                c.avReply = {"", "1", "0", "Device is locked."};
                c.signedOn = false;
                c.errorText = "Device is locked.";
            }),
        row("SeveralDivisionsNonePreset",
            [](SilentCase& c) {
                // The codes are accepted here, but with two divisions, no preset and no prompt
                // nothing can choose, so the whole sign-on fails.
                c.divisions = kTwoDivisions;
                c.signedOn = false;
                c.errorText = "No Division Selected";
            }),
        row("PresetDivisionAccepted",
            [](SilentCase& c) {
                c.divisions = kTwoDivisions;
                c.division = "600";
                c.userInfoFetched = true;
            }),
        row("PresetDivisionRefused",
            [](SilentCase& c) {
                c.divisions = kTwoDivisions;
                c.division = "700";
                // A first line of "0" is the host's refusal of the division.
                c.divisionSet = {"0"};
                c.signedOn = false;
                c.errorText = "Invalid Division";
            }),
        row("PromptWithoutDivisionWindow",
            [](SilentCase& c) {
                // No scripted GUI is installed for this row, so the prompt has nobody to ask and
                // ends with the same text as a refused division.
                c.divisions = kTwoDivisions;
                c.promptDivision = true;
                c.signedOn = false;
                c.errorText = "Invalid Division";
            }),
        // The conversion error is swallowed with the outcome as it was: validated, so signed on.
        row("DivisionCountNotANumber", [](SilentCase& c) { c.divisions = {"two"}; }),
        row("AppHandleAccepted",
            [](SilentCase& c) {
                c.mode = lmAppHandle;
                c.appHandle = "H-1234";
                c.avReply = {"42", "0", "0", ""};
            }),
        row("AppHandleReplyNotANumber",
            [](SilentCase& c) {
                // A reply that is not a number fails without any error text, so LastError holds
                // the general message alone.
                c.mode = lmAppHandle;
                c.appHandle = "H-1234";
                c.avReply = {"forty-two", "0", "0", ""};
                c.signedOn = false;
            }),
        row("NTTokenSendsNoValidation",
            [](SilentCase& c) {
                // This mode fails before a validation call goes out, and it leaves no error text.
                c.mode = lmNTToken;
                c.signedOn = false;
                c.validationSent = false;
            }),
        row("AlreadySignedOnAtTheHost",
            [](SilentCase& c) {
                // The "1" in the sixth line is enough. The reply of "0" below would refuse the
                // codes, but validation is never requested, and the user details are fetched at
                // once.
                c.setup = {"TESTSERVER", "VOL", "UCI", "9200", "", "1"};
                c.avReply = {"0"};
                c.validationSent = false;
                c.userInfoFetched = true;
            }),
        row("SetupOfFiveLinesIsNoSignOn",
            [](SilentCase& c) {
                // The "1" now sits in the fifth line, which does not count, so the codes are
                // validated and refused.
                c.setup = {"TESTSERVER", "VOL", "UCI", "9200", "1"};
                c.avReply = {"0", "0", "0", ""};
                c.signedOn = false;
                c.errorText = "Invalid Access/Verify Codes";
            })),
    [](const auto& info) { return info.param.name; });

class SignOnTest : public BrokerTest {};

TEST_F(SignOnTest, CodesTravelEncryptedAsOneLiteral) {
    auto broker = makeBroker();
    broker->setConnected(true);
    ASSERT_TRUE(broker->Connected());
    const auto calls = host.callsOf("ZNS AV CODE");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, HostParam::Kind::Literal);
    // The verify code must not appear in readable form in what the host receives.
    EXPECT_EQ(calls[0].params[0].value.find(kVerifyCode), std::string::npos);
    // Both codes travel in one parameter, joined by a semicolon before encryption.
    EXPECT_EQ(decrypt(calls[0].params[0].value), kAccessCode + ";" + kVerifyCode);
    EXPECT_EQ(broker->LogIn().UserNumber, "42");
}

TEST_F(SignOnTest, AppHandleTravelsUnchanged) {
    host.setLines("ZNS AV CODE", {"42"});
    auto broker = makeBroker();
    broker->LogIn().Mode = lmAppHandle;
    broker->LogIn().AppHandle = "H-1234";
    broker->setConnected(true);
    const auto calls = host.callsOf("ZNS AV CODE");
    ASSERT_EQ(calls.size(), 1u);
    // Unlike the codes, the handle is sent as it was set. at() throws if the parameter is absent,
    // which fails the test without reading past the end.
    EXPECT_EQ(calls[0].params.at(0).value, "H-1234");
}

TEST_F(SignOnTest, DivisionsOfTheSilentPathAreKeptAndTheChoiceSent) {
    host.setLines("ZNS DIVISION GET", kTwoDivisions);
    auto broker = makeBroker();
    broker->LogIn().Division = "600";
    broker->setConnected(true);
    ASSERT_TRUE(broker->Connected());
    EXPECT_TRUE(broker->LogIn().MultiDivision);
    // The kept list is the host's whole reply with its count line, so it has three entries while
    // DivisionCount gives 2.
    EXPECT_EQ(broker->LogIn().DivisionList, kTwoDivisions);
    EXPECT_EQ(DivisionCount(), 2);
    const auto sets = host.callsOf("ZNS DIVISION SET");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].params.at(0).value, "600");
    EXPECT_EQ(broker->User().Division, "500"); // from the user details fetched afterwards
}

TEST_F(SignOnTest, ShortUserDetailsFillOnlyTheLinesThatCame) {
    // The sixth line is "1", which leads straight to the user details without validating codes.
    host.setLines("ZNS SIGNON SETUP", {"S", "V", "U", "P", "", "1"});
    host.setLines("ZNS GET USER INFO", {"9", "SHORT,USER"});
    auto broker = makeBroker();
    // The two-line reply fills Info0 and Info1. The other fields are not cleared first, so this
    // text must survive.
    broker->User().Info7 = "kept";
    broker->setConnected(true);
    EXPECT_EQ(broker->User().Info0, "9");
    EXPECT_EQ(broker->User().Info1, "SHORT,USER");
    EXPECT_EQ(broker->User().Info2, "");
    EXPECT_EQ(broker->User().Info7, "kept");
}

// The sign-on makes its own remote calls through the same broker object, so the caller's
// parameters, procedure, version and clear settings must be put back on both ways out.
TEST_F(SignOnTest, CallerStateIsRestoredAfterSuccessAndFailure) {
    for (const bool valid : {true, false}) {
        SCOPED_TRACE(valid ? "signed on" : "refused");
        auto broker = makeBroker();
        if (!valid)
            broker->LogIn().VerifyCode = "WRONG";
        broker->ShowErrorMsgs = semQuiet;
        broker->setClearParameters(false);
        broker->setClearResults(false);
        broker->Param()[0].ParamType = ptLiteral;
        broker->Param()[0].Value = "mine";
        broker->setRemoteProcedure("MY PROCEDURE");
        broker->setRpcVersion("3");
        broker->setResults({"stale"});

        broker->setConnected(true);

        EXPECT_EQ(broker->Connected(), valid);
        EXPECT_FALSE(broker->ClearParameters());
        EXPECT_FALSE(broker->ClearResults());
        EXPECT_FALSE(broker->KernelLogIn);
        EXPECT_EQ(broker->Param().Count(), 1);
        EXPECT_EQ(broker->Param()[0].Value, "mine");
        EXPECT_EQ(broker->RemoteProcedure(), "MY PROCEDURE");
        EXPECT_EQ(broker->RpcVersion(), "3");
        // Results are the exception: the old lines are gone afterwards, even with ClearResults
        // switched off.
        EXPECT_TRUE(broker->Results().empty());
    }
}

TEST_F(SignOnTest, RaisedSignOnFailureHasCode20004AndAnEmptyAction) {
    auto broker = makeBroker();
    broker->LogIn().VerifyCode = "WRONG";
    try {
        broker->setConnected(true);
        // FAIL returns from the test and does not throw, so the handler below cannot catch it by
        // mistake.
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Code, kSignOnNotCompleted);
        EXPECT_EQ(error.Action, "");
        EXPECT_EQ(error.CodeText, "Sign-on was not completed.");
    }
    // The connection had been made before the codes were refused, so the host is still told
    // goodbye, once.
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
}

// A handler is told of the failure but does not absorb it: the connect still throws.
TEST_F(SignOnTest, LoginFailureHandlerRunsOnceAndTheConnectStillFails) {
    auto broker = makeBroker();
    broker->LogIn().VerifyCode = "WRONG";
    int calls = 0;
    broker->LogIn().OnLoginFailure = [&](TTorvoLogin& login) {
        ++calls;
        // The error text is set before the handler runs, so the handler can read the reason.
        EXPECT_EQ(login.ErrorText, "Invalid Access/Verify Codes");
    };
    EXPECT_THROW(broker->setConnected(true), EBrokerError);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(broker->Connected());
    // The socket is back to 0 after the failure, and the host has no connection left.
    EXPECT_EQ(broker->Socket, 0);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
    EXPECT_EQ(host.server.connectionCount(), 0);
}

TEST(TorvoLoginTest, NewLoginAndFailureWithoutHandler) {
    TTorvoLogin login;
    EXPECT_EQ(login.Mode, lmAVCodes);
    EXPECT_FALSE(login.PromptDivision);
    EXPECT_FALSE(login.MultiDivision);
    EXPECT_TRUE(login.ErrorText.empty());
    try {
        // Without a handler LoginFailed throws by itself, with the same code that a failed connect
        // raises.
        login.LoginFailed();
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Code, kSignOnNotCompleted);
    }
}

// ---- the GUI seam: division prompt and window path ----

// A GUI seam that records what the sign-on asked of it.
class ScriptedUi : public BrokerUi {
public:
    // The return value stands for the user's choice: false acts as a cancelled window.
    bool runSignOnWindow(TRPCBroker&) override {
        ++windows;
        return signOn;
    }
    // The window path asks here and passes the division preset in the login.
    bool selectDivision(const std::string& preset, TRPCBroker&) override {
        presets.push_back(preset);
        return divisionChosen;
    }
    // The silent path's prompt asks here and passes the division list. The list is copied for the
    // checks and left as it came.
    bool chooseDivision(std::vector<std::string>& list, TRPCBroker&) override {
        offered = list;
        return divisionChosen;
    }
    bool restoreApplication() override {
        ++restores;
        return true;
    }
    bool signOn = true;
    bool divisionChosen = true;
    int windows = 0;
    int restores = 0;
    std::vector<std::string> presets;
    std::vector<std::string> offered;
};

TEST_F(SignOnTest, PromptedDivisionIsChosenThroughTheSeam) {
    ScriptedUi ui;
    // The seam keeps a pointer to a local object, so it is installed before the connect and the
    // object outlives that call.
    BrokerUi::install(&ui);
    host.setLines("ZNS DIVISION GET", kTwoDivisions);
    auto broker = makeBroker();
    broker->LogIn().PromptDivision = true;
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
    // The prompt is offered the host's full reply, count line included.
    EXPECT_EQ(ui.offered, kTwoDivisions);
    EXPECT_EQ(host.count("ZNS GET USER INFO"), 1);
}

class WindowSignOnTest : public BrokerTest {
protected:
    std::unique_ptr<TRPCBroker> makeWindowBroker() {
        auto broker = makeBroker();
        // This sends the connect through the sign-on window in place of the silent login; the
        // quiet mode below lets tests read the outcome from Connected and LastError.
        broker->KernelLogIn = true;
        broker->ShowErrorMsgs = semQuiet;
        return broker;
    }
};

// With no GUI installed the window path does not fall back to the silent one, although makeBroker
// has set valid codes elsewhere in these tests; it fails with a line of its own.
TEST_F(WindowSignOnTest, WithoutAWindowTheSignOnFails) {
    auto broker = makeWindowBroker();
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(broker->LastError,
              BrokerErrorMessage("", "Sign-on was not completed.") + "\nNo sign-on window is available.");
    // The caller's choice of the window path outlives the failed connect.
    EXPECT_TRUE(broker->KernelLogIn);
}

TEST_F(WindowSignOnTest, SignedOnRunsBrokerInfoThenTheDivisionStep) {
    ScriptedUi ui;
    BrokerUi::install(&ui);
    host.setLines("KQM GET BROKER INFO", {"100"});
    auto broker = makeWindowBroker();
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(ui.windows, 1);
    // The division step is asked once, with an empty preset because the login names no division.
    EXPECT_EQ(ui.presets, (std::vector<std::string>{""}));
    EXPECT_GE(ui.restores, 1);
    EXPECT_EQ(host.count("ZNS GET USER INFO"), 1);
    // The host's reply of 100 becomes 45000 ms, which is 100 x 0.45 x 1000.
    EXPECT_EQ(broker->keepAliveTimer().interval(), 45000);
}

// The window reports success, but a failed division step still undoes the sign-on and adds its own
// line to LastError. The application is restored on this way out too.
TEST_F(WindowSignOnTest, DivisionStepFailing) {
    ScriptedUi ui;
    ui.divisionChosen = false;
    BrokerUi::install(&ui);
    auto broker = makeWindowBroker();
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(broker->LastError,
              BrokerErrorMessage("", "Sign-on was not completed.") + "\nFailed to select Division");
    EXPECT_GE(ui.restores, 1);
}

// Window, broker information and division step run in that order, so a cancelled window means that
// neither of the later two is reached.
TEST_F(WindowSignOnTest, CancelledWindowSkipsTheRest) {
    ScriptedUi ui;
    ui.signOn = false;
    BrokerUi::install(&ui);
    auto broker = makeWindowBroker();
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    EXPECT_TRUE(ui.presets.empty());
    EXPECT_EQ(host.count("KQM GET BROKER INFO"), 0);
}

} // namespace
} // namespace brokertest
