// The GUI seam's own parts: bringing the application forward, the message window's strip, and
// the sign-on as the desktop tool runs it (errors raised).
#include "test_signon_support.h"

#include "KQMRich20.h"
#include "Rpcberr.h"
#include "frmSignonMessage.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>

namespace signontest {
namespace {

TEST_F(WindowTest, RestoringBringsBackAMinimisedOrHiddenMainWindow) {
    QMainWindow main;
    main.showMinimized();
    ASSERT_TRUE(main.isMinimized());
    BrokerUi::current().restoreApplication();
    EXPECT_FALSE(main.isMinimized());
    main.hide();
    BrokerUi::current().restoreApplication();
    EXPECT_TRUE(main.isVisible());
}

TEST_F(WindowTest, TheMessageWindowKeepsCloseCentredAndEnterClosesIt) {
    TfrmSignonMsg window;
    window.show();
    // The widths go down and then up again, so the button has to be placed anew on each resize,
    // not just once when the window opens.
    for (const int width : {622, 401, 900}) {
        window.resize(width, 407);
        QCoreApplication::processEvents();
        const int left = window.BitBtn1->geometry().left();
        // The half is an integer division, which drops half a pixel when the difference is odd;
        // the tolerance of 1 absorbs that.
        EXPECT_NEAR((window.Panel2->width() - window.BitBtn1->width()) / 2, left, 1) << width;
    }
    EXPECT_TRUE(window.BitBtn1->isDefault());
    // Return goes to the text and not to the button, so the window closes only if the key gets
    // from the text to the default button.
    pressKey(window.mmoMsg, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible());
}

class RaisingSignOnTest : public HostWindowTest {};

TEST_F(RaisingSignOnTest, ACancelledSignOnRaisesTheBrokerError) {
    auto broker = makeBroker();
    // Replaces the quiet setting from makeBroker and must be in place before setConnected, which
    // runs the whole sign-on.
    broker->ShowErrorMsgs = semRaise; // as the desktop tool's broker
    ModalScript script;
    script.then("TfrmSignon", [](QDialog& window) { child<QPushButton>(window, "btnCancel")->click(); });
    try {
        broker->setConnected(true);
        // Reached only when setConnected returns normally, which would mean the cancel was
        // swallowed.
        ADD_FAILURE() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(kSignOnNotCompleted, error.Code);
    }
    EXPECT_FALSE(broker->Connected());
}

} // namespace
} // namespace signontest
