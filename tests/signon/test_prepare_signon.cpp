// The set-up step of the window path and the single sign-on seams, against a host with
// scripted replies.
#include "../broker/test_broker_support.h"
#include "test_signon_support.h"

#include "Loginfrm.h"

#include <QLineEdit>
#include <QPushButton>

namespace signontest {
namespace {

// Signs on through the window path with a broker set up by windowBroker(), while a ModalScript
// plays the user. The single sign-on hook, the mapping step and the mapping token outlive a test,
// so TearDown resets them.
class PrepareSignonTest : public brokertest::BrokerTest {
protected:
    void SetUp() override {
        BrokerTest::SetUp();
        ui = std::make_unique<SignonUiScope>();
    }
    void TearDown() override {
        // The installed hooks capture locals of the test body by reference, so they must be gone
        // before another test could call them.
        InstallRunSingleSignOn({});
        InstallMappingStep({});
        MappingToken().clear();
        ui.reset();
        BrokerTest::TearDown();
    }
    std::unique_ptr<TRPCBroker> windowBroker() {
        auto broker = makeBroker();
        broker->KernelLogIn = true;
        broker->ShowErrorMsgs = semQuiet;
        return broker;
    }
    static void typeCodes(QDialog& window) {
        typeInto(child<QLineEdit>(window, "accessCode"), QString::fromStdString(brokertest::kAccessCode));
        typeInto(child<QLineEdit>(window, "verifyCode"), QString::fromStdString(brokertest::kVerifyCode));
        child<QPushButton>(window, "btnOk")->click();
    }

    // Held by pointer so that it is created after BrokerTest::SetUp and destroyed before
    // BrokerTest::TearDown, which a plain member could not do.
    std::unique_ptr<SignonUiScope> ui;
};

// One set-up reply and what must follow from it. In the rows below the sixth line decides: without
// it the window comes up, "1" means already signed on, and "-1" asks for single sign-on first.
struct SetupCase {
    const char* name;
    std::vector<std::string> setup;
    bool singleSignOnSignsOn; // what the installed single sign-on answers
    bool installSingleSignOn; // false: the default, which tries no proxy
    bool windowShown;
    int singleSignOnRuns;
};

class SetupLineTest : public PrepareSignonTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupLineTest, DecidesWhetherTheWindowComesUp) {
    const SetupCase& c = GetParam();
    host.setLines("ZNS SIGNON SETUP", c.setup);
    int runs = 0;
    std::vector<std::string> seenReply;
    if (c.installSingleSignOn) {
        InstallRunSingleSignOn([&] {
            ++runs;
            seenReply = SigningBroker().Results();
            // The hook answers whether the window is still needed, the opposite of having signed
            // on: in SingleSignOnThatFails it returns true, so the window opens and the codes are
            // validated once.
            return !c.singleSignOnSignsOn;
        });
    }
    auto broker = windowBroker();
    // A step is scripted just for the rows that expect the window; a window that comes up without
    // one is caught by the check on unexpected.
    ModalScript script;
    if (c.windowShown)
        script.then("TfrmSignon", typeCodes);
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected()) << broker->LastError;
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_EQ(c.windowShown ? 1 : 0, host.count("ZNS AV CODE"));
    EXPECT_EQ(1, host.count("ZNS GET USER INFO")) << "user details follow either way";
    EXPECT_EQ(1, host.count("ZNS DIVISION GET")) << "so does the division step";
    EXPECT_EQ(c.singleSignOnRuns, runs);
    if (runs > 0) {
        EXPECT_EQ(c.setup, seenReply) << "the set-up reply is still in the broker's Results";
    }
}

// AlreadySignedOn installs a single sign-on although it expects no run, which shows that "1" skips
// the hook and not merely the window.
INSTANTIATE_TEST_SUITE_P(
    Lines, SetupLineTest,
    ::testing::Values(
        SetupCase{"FiveLines", {"S", "V", "U", "9200", ""}, false, false, true, 0},
        SetupCase{"AlreadySignedOn", {"S", "V", "U", "9200", "", "1"}, false, true, false, 0},
        SetupCase{
            "SingleSignOnDefaultShowsTheWindow", {"S", "V", "U", "9200", "", "-1"}, false, false, true, 0},
        SetupCase{
            "SingleSignOnThatSignsOn", {"S", "V", "U", "9200", "", "-1", "proxy1"}, true, true, false, 1},
        SetupCase{
            "SingleSignOnThatFails", {"S", "V", "U", "9200", "", "-1", "proxy1"}, false, true, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrepareSignonTest, TheMappingStepRunsAfterAcceptedCodesWhileATokenIsKept) {
    MappingToken() = "MAP-TOKEN";
    std::vector<std::string> mapped;
    InstallMappingStep([&](TRPCBroker& broker, const std::string& token) {
        // Collecting the tokens in a list checks the number of calls as well as the value: a
        // second run of the step would leave two entries.
        mapped.push_back(token);
        EXPECT_EQ(&SigningBroker(), &broker);
    });
    auto broker = windowBroker();
    ModalScript script;
    script.then("TfrmSignon", typeCodes);
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected()) << broker->LastError;
    EXPECT_EQ(std::vector<std::string>{"MAP-TOKEN"}, mapped);
}

TEST_F(PrepareSignonTest, AnErrorAfterTheCodesWereAcceptedStillSignsOnWithoutAMessageWindow) {
    // Line 5 announces three message lines; the reply holds one.
    host.setLines("ZNS AV CODE", {"42", "0", "0", "", "", "3", "only one"});
    auto broker = windowBroker();
    ModalScript script;
    script.then("TfrmSignon", typeCodes);
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected()) << broker->LastError;
    EXPECT_TRUE(script.unexpected.empty()) << "no message window";
}

TEST_F(PrepareSignonTest, AQuietlyFailedValidationCallIsNotASignOn) {
    host.setReply("ZNS AV CODE", tarvikhost::HostReply::refused("The validation service is down."));
    auto broker = windowBroker();
    ModalScript script;
    script.then("TfrmSignon", typeCodes);
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    // The refusal does not end the login with the host's text; it ends like a cancelled one, with
    // this message.
    EXPECT_EQ("User Cancelled Login Process", broker->LogIn().ErrorText);
}

} // namespace
} // namespace signontest
