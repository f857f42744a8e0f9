// Signing on in the windows against the simulated host, through a broker with KernelLogIn: the
// codes typed, the buttons pressed and the windows answered as a person would.
#include "test_signon_support.h"

#include "KQMRich20.h"
#include "Loginfrm.h"
#include "fRPCBErrMsg.h"
#include "frmSignonMessage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace signontest {
namespace {

// Runs complete sign-ons from a single call: setting the broker connected opens the sign-on
// window, and queued script steps answer each modal window inside that call. Steps therefore have
// to be queued before connecting, in the order the windows come up, and what they capture by
// reference has to outlive the call. Afterwards the tests read the outcome from the broker and
// from the recorded message boxes. When a sign-on fails, LastError carries the text below, while
// LogIn().ErrorText keeps the reason given by the host or the user.
const std::string kNotCompleted = "Sign-on was not completed.";

class SignOnWindowTest : public HostWindowTest {
protected:
    // Connects and returns whether the broker counts as connected.
    bool connect(TRPCBroker& broker) {
        // Returns only when the sign-on is over, windows included. A failure is left in the
        // broker's LastError, so the outcome has to be read back with Connected().
        broker.setConnected(true);
        return broker.Connected();
    }
    // Static and with the signature of a step, so its bare name can be queued in a script as well
    // as called from inside another step.
    static void closeMessageWindow(QDialog& window) { child<QPushButton>(window, "BitBtn1")->click(); }
};

TEST_F(SignOnWindowTest, AcceptedCodesSignOnAndTheAnnouncedMessageLinesAreShown) {
    auto broker = makeBroker();
    std::vector<std::string> messageLines;
    ModalScript script;
    script
        .then("TfrmSignon",
              [](QDialog& window) {
                  EXPECT_EQ(QStringLiteral("TORVO Sign-on"), window.windowTitle());
                  EXPECT_EQ(QStringLiteral("TESTHOST"), child<QLabel>(window, "lblServer")->text());
                  EXPECT_EQ(QStringLiteral("TVOL"), child<QLabel>(window, "lblVolume")->text());
                  EXPECT_EQ(QStringLiteral("TUCI"), child<QLabel>(window, "lblUCI")->text());
                  auto* intro = child<TKQMRichEdit>(window, "introText");
                  EXPECT_EQ((std::vector<std::string>{"Test host", "Help: https://example.org/help"}),
                            intro->Lines());
                  // Two lines need no scroll bar.
                  EXPECT_EQ(Qt::ScrollBarAsNeeded, intro->verticalScrollBarPolicy());
                  EXPECT_FALSE(intro->verticalScrollBar()->isVisible());
                  auto* access = child<QLineEdit>(window, "accessCode");
                  EXPECT_EQ(access, window.focusWidget());
                  // Sent as key presses and not with setText, so the text goes the way a person's
                  // typing does: "one12345" arrives as "ONE12345".
                  typeInto(access, QStringLiteral("one12345"));
                  EXPECT_EQ(QStringLiteral("ONE12345"), access->text()) << "letters become capitals";
                  EXPECT_EQ(QLineEdit::Password, access->echoMode());
                  auto* verify = child<QLineEdit>(window, "verifyCode");
                  // The seed holds this code in capitals; typed in small letters it is accepted
                  // all the same.
                  typeInto(verify, QStringLiteral("oneverify1"));
                  EXPECT_EQ(QLineEdit::Password, verify->echoMode());
                  // displayText() is what the edit draws, whereas text() would still return the
                  // code. Ten characters typed give ten stars.
                  EXPECT_EQ(QString(10, QLatin1Char('*')), verify->displayText())
                      << "the code is never shown";
                  pressKey(verify, Qt::Key_Return); // OK is the default button
              })
        .then("TfrmSignonMsg", [&](QDialog& window) {
            // The lines are copied out here because the message window is closed before connect
            // returns.
            messageLines = child<TKQMRichEdit>(window, "mmoMsg")->Lines();
            closeMessageWindow(window);
        });

    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    EXPECT_EQ((std::vector<std::string>{"Message one", "Message two"}), messageLines);
    EXPECT_EQ("ONE,USER", broker->User().Info1);
    EXPECT_TRUE(script.unexpected.empty());
    // Asks the host for something after signing on, which shows that the connection works and is
    // not merely flagged as connected.
    EXPECT_TRUE(broker->CreateContext("RQ WAIT LIST GUI"));
}

TEST_F(SignOnWindowTest, CodesNotAcceptedEmptyTheEditsShowTheReasonAndAnotherTrySucceeds) {
    auto broker = makeBroker();
    // A QPointer turns null when the window is destroyed, so later steps can reach the sign-on
    // window without holding a dangling pointer.
    QPointer<QDialog> signOnWindow;
    std::string shownReason;
    ModalScript script;
    script
        .then("TfrmSignon",
              [&](QDialog& window) {
                  signOnWindow = &window;
                  // signOnWith only builds a step; the second pair of brackets runs it on this
                  // window at once.
                  signOnWith(kOne.access, "WRONG1234")(window);
              })
        .then("TfrmErrMsg",
              [&](QDialog& error) {
                  EXPECT_EQ(QStringLiteral("Error Encountered"), error.windowTitle());
                  shownReason = child<QPlainTextEdit>(error, "mmoErrorMessage")->toPlainText().toStdString();
                  // Both edits are already empty while the error window is still up, before its
                  // button is pressed.
                  EXPECT_TRUE(child<QLineEdit>(*signOnWindow, "accessCode")->text().isEmpty());
                  EXPECT_TRUE(child<QLineEdit>(*signOnWindow, "verifyCode")->text().isEmpty());
                  // Put off by a zero timer, because the error window is still modal over the
                  // sign-on window. The click below closes it first, and the second try runs when
                  // the event loop next turns. With signOnWindow as the context, the call is
                  // dropped if that window is destroyed before then.
                  QTimer::singleShot(0, signOnWindow, [&] {
                      EXPECT_EQ(child<QLineEdit>(*signOnWindow, "accessCode"), signOnWindow->focusWidget());
                      signOnWith(kOne.access, kOne.verify)(*signOnWindow);
                  });
                  child<QPushButton>(error, "btnOK")->click();
              })
        .then("TfrmSignonMsg", closeMessageWindow);

    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    EXPECT_EQ("\nNot a valid ACCESS CODE/VERIFY CODE pair.", shownReason) << "the reason on the second line";
    EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(SignOnWindowTest, RefusedForGoodShowsTheReasonAndClosesNotSignedOn) {
    auto broker = makeBroker();
    QPointer<QDialog> signOnWindow;
    // Queues one more wrong try for after this error window, then closes it. The timer is needed
    // because the sign-on window takes no input while the error window is modal.
    const auto retry = [&](QDialog& error) {
        QTimer::singleShot(0, signOnWindow, [&] { signOnWith(kOne.access, "WRONG1234")(*signOnWindow); });
        child<QPushButton>(error, "btnOK")->click();
    };
    ModalScript script;
    // Three wrong tries come from these steps: one from the sign-on step and one from each retry.
    // Only the first two failures open TfrmErrMsg; the third is told in a recorded message box, so
    // no further step is queued for it.
    script
        .then("TfrmSignon",
              [&](QDialog& window) {
                  signOnWindow = &window;
                  signOnWith(kOne.access, "WRONG1234")(window);
              })
        .then("TfrmErrMsg", retry)
        .then("TfrmErrMsg", retry); // the third failure locks the access code

    EXPECT_FALSE(connect(*broker));
    EXPECT_TRUE(signOnWindow.isNull()) << "the window is gone";
    // Guards the calls to back() below, which are undefined on an empty vector.
    ASSERT_FALSE(dialogs.texts.empty());
    EXPECT_EQ("Too many invalid sign-on attempts. This access code is locked for 10 minutes; try again later.",
              dialogs.texts.back());
    EXPECT_EQ(Dialogs::Icon::Error, dialogs.icons.back()); // a refusal is shown as an error
    // The host's reason stays with the sign-on, for the message after the failed connect.
    EXPECT_EQ("Too many invalid sign-on attempts. This access code is locked for 10 minutes; try again later.",
              broker->LogIn().ErrorText);
    // Searched for and not compared whole, because LastError wraps this text in further lines.
    EXPECT_NE(std::string::npos, broker->LastError.find(kNotCompleted)) << broker->LastError;
    EXPECT_TRUE(script.unexpected.empty());
}

TEST_F(SignOnWindowTest, ExpiredVerifyCodeIsChangedAndTheNextConnectUsesTheNewCode) {
    auto broker = makeBroker();
    ModalScript script;
    script.then("TfrmSignon", signOnWith(kExpired.access, kExpired.verify))
        .then("TfrmVCEdit", [](QDialog& change) {
            auto* old = child<QLineEdit>(change, "edtOldVC");
            EXPECT_FALSE(old->isEnabled()) << "the known old code is locked";
            EXPECT_EQ(QLineEdit::Password, old->echoMode());
            // The old code is carried over from the sign-on window, so the user types only the new
            // one, twice.
            EXPECT_EQ(QStringLiteral("OLDVERIFY3"), old->text());
            // Typed in small letters here but given as "FRESH2026" at the next sign-on, so the
            // change must not depend on the case typed.
            typeInto(child<QLineEdit>(change, "edtNewVC"), QStringLiteral("fresh2026"));
            typeInto(child<QLineEdit>(change, "edtConfirmVC"), QStringLiteral("fresh2026"));
            child<QPushButton>(change, "btnOK")->click();
        });
    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    EXPECT_EQ((std::vector<std::string>{"You must change your VERIFY CODE at this time.",
                                        "Your VERIFY CODE has been changed"}),
              dialogs.texts);
    // Ends the first connection so that the second broker has to sign on afresh. The new code
    // lives in the host, which both brokers share for the length of this test.
    broker->setConnected(false);

    auto next = makeBroker();
    ModalScript again;
    again.then("TfrmSignon", signOnWith(kExpired.access, "FRESH2026"))
        .then("TfrmSignonMsg", closeMessageWindow);
    ASSERT_TRUE(connect(*next)) << next->LastError;
    EXPECT_TRUE(again.unexpected.empty());
    EXPECT_EQ("OLD,USER", next->User().Info1);
}

TEST_F(SignOnWindowTest, ExpiredVerifyCodeWhoseChangeIsCancelledIsNotSignedOn) {
    auto broker = makeBroker();
    ModalScript script;
    // The codes themselves are right, so it is the cancelled change alone that keeps the user from
    // being signed on.
    script.then("TfrmSignon", signOnWith(kExpired.access, kExpired.verify))
        .then("TfrmVCEdit", [](QDialog& change) { child<QPushButton>(change, "btnCancel")->click(); });
    EXPECT_FALSE(connect(*broker));
    EXPECT_NE(std::string::npos, broker->LastError.find(kNotCompleted));
}

TEST_F(SignOnWindowTest, ChangeVerifyCodeTickedByTheUserRunsTheChangeAfterSigningOn) {
    auto broker = makeBroker();
    ModalScript script;
    script
        .then("TfrmSignon",
              [](QDialog& window) {
                  // Ticked before signOnWith runs, because that step also presses OK and the box
                  // would then be too late.
                  child<QCheckBox>(window, "cbxChangeVerifyCode")->setChecked(true);
                  signOnWith(kOne.access, kOne.verify)(window);
              })
        .then("TfrmVCEdit",
              [](QDialog& change) {
                  typeInto(child<QLineEdit>(change, "edtNewVC"), QStringLiteral("NEWONE123"));
                  typeInto(child<QLineEdit>(change, "edtConfirmVC"), QStringLiteral("NEWONE123"));
                  child<QPushButton>(change, "btnOK")->click();
              })
        .then("TfrmSignonMsg", closeMessageWindow);
    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    // Only the confirmation is shown. The notice that the code must be changed belongs to an
    // expired code, not to a change the user asked for.
    EXPECT_EQ(std::vector<std::string>{"Your VERIFY CODE has been changed"}, dialogs.texts);
}

// cancel has the signature of a script step and is queued as one, so each case differs only in how
// the sign-on window is left.
struct CancelCase {
    const char* name;
    std::function<void(QDialog&)> cancel;
};

class SignOnCancelTest : public SignOnWindowTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(SignOnCancelTest, EndsNotCompletedWithTheUsersReason) {
    auto broker = makeBroker();
    ModalScript script;
    script.then("TfrmSignon", GetParam().cancel);
    EXPECT_FALSE(connect(*broker));
    EXPECT_EQ("User Cancelled Login Process", broker->LogIn().ErrorText);
    // The whole text is compared, line ends included: the first lines end in "\r\n", while the
    // fixed text and the user's reason are joined by a single "\n". The function name is empty
    // here.
    EXPECT_EQ("Error encountered.\r\nFunction was: \r\nError was: Sign-on was not completed.\n"
              "User Cancelled Login Process",
              broker->LastError);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SignOnCancelTest,
    ::testing::Values(
        CancelCase{"CancelButton", [](QDialog& w) { child<QPushButton>(w, "btnCancel")->click(); }},
        CancelCase{"EscapeKey",
                   [](QDialog& w) { pressKey(child<QLineEdit>(w, "accessCode"), Qt::Key_Escape); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignOnWindowTest, TheDivisionIsPickedFromTheSortedListAndSent) {
    auto broker = makeBroker();
    QStringList entries;
    QString preselected;
    ModalScript script;
    script.then("TfrmSignon", signOnWith(kMulti.access, kMulti.verify))
        .then("TfrmSignonMsg", closeMessageWindow)
        .then("TSelDivForm", [&](QDialog& window) {
            EXPECT_EQ(QStringLiteral("Select Division"), window.windowTitle());
            auto* list = child<QListWidget>(window, "DivListBox");
            for (int i = 0; i < list->count(); ++i)
                entries << list->item(i)->text();
            // currentItem() is null when nothing is preselected; the empty string then fails the
            // check below instead of crashing the step.
            preselected = list->currentItem() ? list->currentItem()->text() : QString();
            // Row 0 is "(10) SOUTH", not the preselected "(600A) NORTH", so the division 10 at the
            // end can only come from this choice and not from the default.
            QListWidgetItem* south = list->item(0);
            list->setCurrentItem(south);
            // The signal is emitted by hand, with no mouse involved, so the item has to be made
            // current first, as a real click would do.
            emit list->itemDoubleClicked(south); // a double-click is OK
        });
    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    // Sorted as text: "(600)" comes before "(600A)" because ')' sorts ahead of 'A'.
    EXPECT_EQ((QStringList{"(10) SOUTH", "(600) HOME", "(600A) NORTH"}), entries);
    EXPECT_EQ(QStringLiteral("(600A) NORTH"), preselected) << "the default division";
    EXPECT_EQ("10", broker->User().Division);
}

TEST_F(SignOnWindowTest, WithoutADefaultOkNeedsASelection) {
    auto broker = makeBroker();
    QStringList entries;
    ModalScript script;
    script.then("TfrmSignon", signOnWith(kPick.access, kPick.verify))
        .then("TfrmSignonMsg", closeMessageWindow)
        .then("TSelDivForm", [&](QDialog& window) {
            auto* list = child<QListWidget>(window, "DivListBox");
            for (int i = 0; i < list->count(); ++i)
                entries << list->item(i)->text();
            auto* ok = child<QPushButton>(window, "btnOK");
            // The warning goes to the recorded dialogs and needs no answer from the script, so
            // this click returns with the window still open.
            ok->click();
            EXPECT_TRUE(window.isVisible()) << "stays open";
            // Text order puts "(10)" ahead of "(9)", because '1' sorts before '9'. Row 1 is
            // therefore "(9) NINTH", and the division signed on with is 9.
            list->setCurrentRow(1);
            ok->click();
        });
    ASSERT_TRUE(connect(*broker)) << broker->LastError;
    EXPECT_EQ((QStringList{"(10) TENTH", "(9) NINTH"}), entries) << "sorted as text";
    EXPECT_EQ(std::vector<std::string>{"A Division was not selected!"}, dialogs.texts);
    EXPECT_EQ(std::vector<Dialogs::Icon>{Dialogs::Icon::Warning}, dialogs.icons);
    EXPECT_EQ("9", broker->User().Division);
}

TEST_F(SignOnWindowTest, CancelledDivisionChoiceEndsNotCompleted) {
    auto broker = makeBroker();
    ModalScript script;
    // The message window comes before the division choice, so the codes have been accepted by
    // then; cancelling the choice still ends the sign-on.
    script.then("TfrmSignon", signOnWith(kPick.access, kPick.verify))
        .then("TfrmSignonMsg", closeMessageWindow)
        .then("TSelDivForm", [](QDialog& window) { child<QPushButton>(window, "btnCancel")->click(); });
    EXPECT_FALSE(connect(*broker));
    EXPECT_EQ("Failed to select Division", broker->LogIn().ErrorText);
}

TEST_F(SignOnWindowTest, AFailingSetUpEndsNotCompletedWithoutAWindow) {
    tarvikhost::ReplyFault refusal;
    refusal.kind = tarvikhost::ReplyFault::Kind::Refuse;
    refusal.text = "Set-up is closed for maintenance.";
    // Set before connecting, so the very first set-up call is refused and its text becomes the
    // sign-on's ErrorText.
    host->server().setProcedureFault("ZNS SIGNON SETUP", refusal);
    auto broker = makeBroker();
    // Left without steps on purpose: were a window to open, it would be recorded in unexpected and
    // closed, and the test would fail instead of hanging.
    ModalScript script;
    EXPECT_FALSE(connect(*broker));
    EXPECT_TRUE(script.unexpected.empty()) << "no window is shown";
    EXPECT_EQ("Set-up is closed for maintenance.", broker->LogIn().ErrorText);
    EXPECT_NE(std::string::npos, broker->LastError.find(kNotCompleted));
}

} // namespace
} // namespace signontest
