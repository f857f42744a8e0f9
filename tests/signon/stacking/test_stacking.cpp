// Under a real window manager, every window opened from the sign-on window (which stays on top)
// is the active window and stacked above it.
#include "../../servers/test_modal_support.h"

#include "BrokerUi.h"
#include "Dialogs.h"
#include "GuiPlatform.h"
#include "Help.h"
#include "Loginfrm.h"
#include "MemoryRegistry.h"
#include "Registry.h"
#include "Rpcconf1.h"
#include "VCEdit.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

#include <functional>
#include <memory>

namespace {

// Whether a window manager runs on the display (it announces itself on the root window).
bool windowManagerRuns() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.exitCode() == 0 &&
           xprop.readAllStandardOutput().contains("window id");
}

// The window manager's stacking order, bottom to top, of the client windows it manages; empty
// when no window manager announces one.
QList<qulonglong> stackingOrder() {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000))
        return {};
    QList<qulonglong> windows;
    static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const auto& match : id.globalMatch(QString::fromLatin1(xprop.readAllStandardOutput())))
        windows.append(match.captured().toULongLong(nullptr, 16));
    return windows;
}

// The window manager frames each client: its top-level X window is the frame's child, and the
// client list names the client window itself, which is the widget's winId.
int stackingIndex(const QWidget& window) {
    return static_cast<int>(stackingOrder().indexOf(static_cast<qulonglong>(window.winId())));
}

// Handles events until the window manager has made window the active one, or a few seconds
// passed; true when it did.
bool becomesActive(QWidget& window) {
    QDeadlineTimer deadline(5000);
    while (QGuiApplication::focusWindow() != window.windowHandle() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return QGuiApplication::focusWindow() == window.windowHandle();
}

// The sign-on window asks for the host's introduction when it shows; with no host here the
// error is dropped instead of shown.
class NoErrorWindow : public BrokerUi {
public:
    void showUnhandledError(const std::string&) override {}
};

struct OpenedCase {
    const char* name;
    const char* objectName; // of the window that opens
    std::function<void(TfrmSignon&)> open;
    std::function<void(QWidget&)> close;
};

// A window manager on the display, settings in memory, message boxes as real boxes.
class StackingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display (DISPLAY is not set)";
        if (!windowManagerRuns())
            GTEST_SKIP() << "needs a window manager on the display (openbox)";
        Registry::install(&registry);
        Dialogs::install(&dialogs);
        BrokerUi::install(&ui);
    }
    void TearDown() override {
        BrokerUi::install(nullptr);
        Dialogs::install(nullptr);
        Registry::install(nullptr);
    }
    MemoryRegistry registry;
    MessageBoxDialogs dialogs;
    NoErrorWindow ui;
};

class OpenedFromTheSignOnWindow : public StackingTest, public ::testing::WithParamInterface<OpenedCase> {};

TEST_P(OpenedFromTheSignOnWindow, IsActiveAndAboveIt) {
    TfrmSignon signOn;
    signOn.setWindowModality(Qt::ApplicationModal); // as its sign-on step shows it
    signOn.show();
    ASSERT_TRUE(becomesActive(signOn));
    bool active = false;
    int above = -1;
    int below = -1;
    modaltest::onModal(QString::fromLatin1(GetParam().objectName), [&](QWidget& opened) {
        active = becomesActive(opened);
        above = stackingIndex(opened);
        below = stackingIndex(signOn);
        GetParam().close(opened);
    });
    GetParam().open(signOn);
    EXPECT_TRUE(active);
    EXPECT_GE(below, 0);
    EXPECT_GT(above, below) << "stacked under the sign-on window";
}

void rejectDialog(QWidget& window) {
    static_cast<QDialog&>(window).reject();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, OpenedFromTheSignOnWindow,
    ::testing::Values(
        OpenedCase{"SignOnProperties", "TSignonConfiguration", [](TfrmSignon& w) { w.SysCommand(1); },
                   rejectDialog},
        OpenedCase{"VerifyCodeChange", "TfrmVCEdit",
                   [](TfrmSignon& w) {
                       TVCEdit change(&w);
                       change.ChangeVerifyCode();
                   },
                   rejectDialog},
        // The forced change's notice and the lockout message come as message boxes.
        OpenedCase{"MessageBox", "MessageBox",
                   [](TfrmSignon&) {
                       Dialogs::current().showMessage("You must change your VERIFY CODE at this time.", {},
                                                      Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
                   },
                   [](QWidget& box) { static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Help opened from a window that stays on top (Connect To, the sign-on window) opens above it,
// not under it.
struct OnTopCase {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
};

class HelpFromAWindowOnTop : public StackingTest, public ::testing::WithParamInterface<OnTopCase> {};

TEST_P(HelpFromAWindowOnTop, IsActiveAndAboveIt) {
    std::unique_ptr<QDialog> owner = GetParam().make();
    ASSERT_TRUE(owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    owner->setWindowModality(Qt::ApplicationModal); // as it is shown
    owner->show();
    ASSERT_TRUE(becomesActive(*owner));
    HtmlHelp help({QStringLiteral(TARVIK_SOURCE_DIR "/desktop/help")});
    help.showContext("hobrel.hlp", kConnectToHelpContext);
    ASSERT_NE(nullptr, help.window());
    EXPECT_TRUE(becomesActive(*help.window()));
    const int above = stackingIndex(*help.window());
    const int below = stackingIndex(*owner);
    EXPECT_GE(below, 0);
    EXPECT_GT(above, below) << "the help window opened under the window that stays on top";
    help.window()->close();
    owner->hide();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HelpFromAWindowOnTop,
    ::testing::Values(OnTopCase{"ConnectTo", [] { return std::make_unique<TrpcConfig>(); }},
                      OnTopCase{"SignOn", [] { return std::make_unique<TfrmSignon>(); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
