// Help in the sign-on windows: the broker's help file while they are open, the help key and the
// Help buttons, and the shipped page holding every context they open.
#include "../support/RecordingHelp.h"
#include "test_signon_support.h"

#include "Loginfrm.h"
#include "Sgnoncnf.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace signontest {
namespace {

const std::string kProgramHelp = "RQWLIT.hlp";
// The file name is appended to the BrokerDr folder with a backslash whatever the folder looks
// like, so "/opt/broker" gives this mixed path and an absent BrokerDr leaves just "\hobrel.hlp".
const std::string kBrokerHelp = "/opt/broker\\hobrel.hlp";

// F1 in widget, once its window has become the active one: only then do its shortcuts hear keys.
void pressHelpKey(QWidget* widget) {
    // A failed ASSERT leaves this helper but not its caller, so the script step still goes on to
    // close the window and the modal loop ends.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget->window()));
    pressKey(widget, Qt::Key_F1);
}

// Records help jumps instead of opening a viewer. The program's own help file is set beforehand,
// so that a test can see the broker's file replace it while a window is open and the program's
// file return afterwards.
class SignonHelpTest : public HostWindowTest {
protected:
    void SetUp() override {
        HostWindowTest::SetUp();
        Help::install(&help);
        Help::setApplicationHelpFile(kProgramHelp);
    }
    void TearDown() override {
        Help::setApplicationHelpFile({});
        // The recorder is a member of the fixture, so the installed pointer has to be cleared
        // before the fixture is destroyed.
        Help::install(nullptr);
        HostWindowTest::TearDown();
    }
    void setBrokerDr(const std::string& folder) {
        registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "BrokerDr", folder);
    }
    // The jumps as "file#context".
    std::vector<std::string> jumps() const {
        std::vector<std::string> seen;
        for (const auto& jump : help.jumps)
            seen.push_back(jump.file + "#" + std::to_string(jump.context));
        return seen;
    }

    testsupport::RecordingHelp help;
};

struct BrokerFolderCase {
    const char* name;
    // Without a value the registry entry is not written at all, which is a different case from an
    // empty folder.
    std::optional<std::string> brokerDr;
    std::string helpFile;
};

class SignOnWindowHelpTest : public SignonHelpTest, public ::testing::WithParamInterface<BrokerFolderCase> {};

// The active help file has to be read inside the script step, while the window is up; by the time
// setConnected() returns, the window has closed and the program's file is back. Comparing the
// whole jump list also proves that one key press makes exactly one jump.
TEST_P(SignOnWindowHelpTest, TheHelpKeyOpensContext1OfTheBrokersFileUntilTheWindowCloses) {
    if (GetParam().brokerDr)
        setBrokerDr(*GetParam().brokerDr);
    auto broker = makeBroker();
    std::string whileOpen;
    ModalScript script;
    script.then("TfrmSignon", [&](QDialog& window) {
        whileOpen = Help::applicationHelpFile();
        pressHelpKey(child<QLineEdit>(window, "accessCode"));
        child<QPushButton>(window, "btnCancel")->click();
    });
    broker->setConnected(true);
    EXPECT_EQ(GetParam().helpFile, whileOpen);
    EXPECT_EQ(std::vector<std::string>{GetParam().helpFile + "#1"}, jumps());
    EXPECT_EQ(kProgramHelp, Help::applicationHelpFile());
}

INSTANTIATE_TEST_SUITE_P(Folders, SignOnWindowHelpTest,
                         ::testing::Values(BrokerFolderCase{"BrokerDrSet", "/opt/broker", kBrokerHelp},
                                           BrokerFolderCase{"BrokerDrAbsent", std::nullopt, "\\hobrel.hlp"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PropertiesHelpCase {
    const char* name;
    // Runs while the dialog is open and asks for help in one particular way; the test closes the
    // dialog afterwards.
    std::function<void(QDialog&)> ask;
    int context;
};

class PropertiesHelpTest : public SignonHelpTest, public ::testing::WithParamInterface<PropertiesHelpCase> {};

TEST_P(PropertiesHelpTest, OpensItsContextInTheBrokersFileWhileTheDialogIsOpen) {
    setBrokerDr("/opt/broker");
    TfrmSignon window;
    std::string whileOpen;
    ModalScript script;
    script.then("TSignonConfiguration", [&](QDialog& dialog) {
        whileOpen = Help::applicationHelpFile();
        GetParam().ask(dialog);
        child<QPushButton>(dialog, "CancelBtn")->click();
    });
    // Opens the properties dialog and returns after the script has cancelled it, so whileOpen is
    // filled in by the checks below.
    window.SysCommand(1);
    EXPECT_EQ(kBrokerHelp, whileOpen);
    EXPECT_EQ(std::vector<std::string>{kBrokerHelp + "#" + std::to_string(GetParam().context)}, jumps());
    EXPECT_EQ(kProgramHelp, Help::applicationHelpFile());
}

void helpKeyOn(QDialog& dialog, const char* buttonName) {
    QPushButton* button = child<QPushButton>(dialog, buttonName);
    // The context depends on the control that has the focus: the same key gives the properties
    // context on OKBtn and the defaults context on btnDefaults.
    button->setFocus();
    pressHelpKey(button);
}

// The Help button and the key on OK must lead to the same context; the key on the defaults button
// has its own.
INSTANTIATE_TEST_SUITE_P(
    Ways, PropertiesHelpTest,
    ::testing::Values(PropertiesHelpCase{"HelpButton",
                                         [](QDialog& d) { child<QPushButton>(d, "HelpBtn")->click(); },
                                         kSignonPropertiesHelpContext},
                      PropertiesHelpCase{"HelpKeyOnOk", [](QDialog& d) { helpKeyOn(d, "OKBtn"); },
                                         kSignonPropertiesHelpContext},
                      PropertiesHelpCase{"HelpKeyOnDefaults", [](QDialog& d) { helpKeyOn(d, "btnDefaults"); },
                                         kSignonDefaultsHelpContext}),
    [](const auto& info) { return std::string(info.param.name); });

// The division and verify-code windows have a Help button of their own; the help key presses it.
TEST_F(SignonHelpTest, TheHelpKeyInTheDivisionWindowShowsItsHelp) {
    auto broker = makeBroker();
    // The steps stand in the order in which the windows come up: the codes, the message window,
    // then the division choice that the kPick codes lead to.
    ModalScript script;
    script.then("TfrmSignon", signOnWith(kPick.access, kPick.verify))
        .then("TfrmSignonMsg", [](QDialog& window) { window.accept(); })
        .then("TSelDivForm", [](QDialog& window) {
            // The key is pressed in the list, not on the Help button, to show that it works from
            // where the user normally is.
            pressHelpKey(child<QWidget>(window, "DivListBox"));
            child<QPushButton>(window, "btnCancel")->click();
        });
    broker->setConnected(true);
    EXPECT_EQ(std::vector<std::string>{"Select a division from the list and click OK.  A division must be "
                                       "selected in order to continue with your signon.  To abort process "
                                       "click on Cancel but signon will NOT be completed."},
              dialogs.texts);
    // Help in this window is a message box, so the same key press must not open the help file as
    // well.
    EXPECT_TRUE(help.jumps.empty());
}

TEST_F(SignonHelpTest, TheHelpKeyInTheVerifyCodeWindowShowsTheHostsRules) {
    auto broker = makeBroker();
    ModalScript script;
    script.then("TfrmSignon", signOnWith(kExpired.access, kExpired.verify))
        .then("TfrmVCEdit", [](QDialog& change) {
            pressHelpKey(child<QLineEdit>(change, "edtNewVC"));
            child<QPushButton>(change, "btnCancel")->click();
        });
    broker->setConnected(true);
    // The rules are the second message, after one shown earlier in the sign-on. The count is
    // asserted because texts[1] is read next.
    ASSERT_EQ(2u, dialogs.texts.size());
    // Searching backwards from position 0 can match at the very start or not at all, so a result
    // of 0 means that the text begins with this sentence.
    EXPECT_EQ(0u, dialogs.texts[1].rfind("Enter a new verify code and then confirm it.\r\r", 0))
        << dialogs.texts[1];
    // The prefix check alone would also pass if the host had sent no rules, so the text must be
    // longer than the prefix.
    EXPECT_GT(dialogs.texts[1].size(), std::string("Enter a new verify code and then confirm it.\r\r").size())
        << "the host's rules follow";
    EXPECT_TRUE(help.jumps.empty());
}

// Needs no window or host: it reads the page from the source tree and looks for an anchor per
// context, so that context 1, for example, needs name="context1". A new context constant has to be
// added to the list here to be covered.
TEST(ShippedBrokerHelp, ThePageHoldsEveryContextTheSignOnWindowsOpen) {
    const HtmlHelp help({TARVIK_SOURCE_DIR "/desktop/help"});
    QFile page(help.pageOf("hobrel.hlp"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray html = page.readAll();
    for (int context : {kSignonHelpContext, kSignonPropertiesHelpContext, kSignonDefaultsHelpContext})
        EXPECT_TRUE(html.contains(QStringLiteral("name=\"context%1\"").arg(context).toLatin1())) << context;
}

} // namespace
} // namespace signontest
