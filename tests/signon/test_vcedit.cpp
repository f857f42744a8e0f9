// The verify-code change dialog's rules, typed and pressed as a person would, against a host
// with scripted replies.
#include "../broker/test_broker_support.h"
#include "test_signon_support.h"

#include "MFunStr.h"
#include "VCEdit.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

namespace signontest {
namespace {

// The heading of each refusal. It ends in a lone \r, as does the reason that follows it, and the
// comparisons depend on both.
const std::string kNotChanged = "Your VERIFY code was not changed.\r";

// Opens the dialog with show() and not exec(), so nothing blocks: a test types, clicks and checks
// directly, without a ModalScript. The host's replies are set per test, and its call counts tell
// whether a code was sent at all.
class VerifyChangeTest : public brokertest::BrokerTest {
protected:
    void SetUp() override {
        BrokerTest::SetUp();
        broker = makeBroker();
        broker->setConnected(true);
        ASSERT_TRUE(broker->Connected()) << broker->LastError;
        // The broker is handed over as a plain pointer, so the fixture keeps ownership and has to
        // keep it alive as long as the dialog.
        vcEdit.RPCBroker = broker.get();
        dialog = std::make_unique<TfrmVCEdit>(vcEdit);
        dialog->show();
        dialog->activateWindow();
        QCoreApplication::processEvents(); // the window becomes active: focus moves send their events
        // Qt sends focus events only within the active window. Without this check, a test that
        // depends on leaving an edit would fail for a misleading reason.
        ASSERT_TRUE(dialog->isActiveWindow());
    }
    void TearDown() override {
        // The dialog goes before the broker it reaches through vcEdit, and the broker goes before
        // the base class takes down what it was connected to.
        dialog.reset();
        broker.reset();
        BrokerTest::TearDown();
    }

    // Moves the focus first, so the edit typed in before gets its leave event; typeInto alone
    // would not do that. The text is added to what the edit already holds.
    void type(QLineEdit* edit, const char* text) {
        edit->setFocus();
        typeInto(edit, QString::fromLatin1(text));
    }
    // Ends with the focus in the confirmation, so the new-code edit has already been left once
    // when OK is pressed.
    void fill(const char* oldCode, const char* newCode, const char* confirm) {
        type(dialog->edtOldVC, oldCode);
        type(dialog->edtNewVC, newCode);
        type(dialog->edtConfirmVC, confirm);
    }
    // Empty when no box was recorded, so a comparison fails with readable text instead of back()
    // being called on an empty list.
    std::string lastMessage() const { return dialogs.texts.empty() ? std::string() : dialogs.texts.back(); }

    std::unique_ptr<TRPCBroker> broker;
    TVCEdit vcEdit;
    std::unique_ptr<TfrmVCEdit> dialog;
};

TEST_F(VerifyChangeTest, TheSameCodeAsBeforeIsRefused) {
    fill("OLDCODE1", "OLDCODE1", "OLDCODE1");
    dialog->btnOK->click();
    EXPECT_EQ(kNotChanged + "The new code is the same as the current one.\r", lastMessage());
    EXPECT_TRUE(dialog->edtNewVC->text().isEmpty());
    EXPECT_TRUE(dialog->edtConfirmVC->text().isEmpty());
    EXPECT_EQ(QStringLiteral("OLDCODE1"), dialog->edtOldVC->text());
    EXPECT_EQ(dialog->edtNewVC, dialog->focusWidget());
    // The dialog finds this out by itself: no request goes to the host.
    EXPECT_EQ(0, host.count("ZNS CVC"));
}

TEST_F(VerifyChangeTest, ThreeMismatchesEmptyTheConfirmationTheFourthBothEdits) {
    fill("OLDCODE1", "NEWCODE2", "NEWCODE3");
    // Clicks one to three empty only the confirmation and keep NEWCODE2. Each pass then types the
    // wrong confirmation again, so the click after the loop is the fourth mismatch, which empties
    // both edits and drops the invitation to try again.
    for (int i = 1; i <= 3; ++i) {
        dialog->btnOK->click();
        EXPECT_EQ(kNotChanged + "The confirmation code does not match.  Try again.\r", lastMessage()) << i;
        EXPECT_EQ(QStringLiteral("NEWCODE2"), dialog->edtNewVC->text()) << i;
        EXPECT_TRUE(dialog->edtConfirmVC->text().isEmpty()) << i;
        EXPECT_EQ(dialog->edtConfirmVC, dialog->focusWidget()) << i;
        typeInto(dialog->edtConfirmVC, QStringLiteral("NEWCODE3"));
    }
    dialog->btnOK->click();
    EXPECT_EQ(kNotChanged + "The confirmation code does not match.\r", lastMessage());
    EXPECT_TRUE(dialog->edtNewVC->text().isEmpty());
    EXPECT_TRUE(dialog->edtConfirmVC->text().isEmpty());
    EXPECT_EQ(dialog->edtNewVC, dialog->focusWidget());
    EXPECT_EQ(0, host.count("ZNS CVC"));
}

TEST_F(VerifyChangeTest, EditingTheNewCodeAndLeavingItRestartsTheCount) {
    fill("OLDCODE1", "NEWCODE2", "NEWCODE3");
    // Uses up the three mismatches that are allowed; one more without a restart would be the
    // fourth and empty both edits.
    for (int i = 0; i < 3; ++i) {
        dialog->btnOK->click();
        typeInto(dialog->edtConfirmVC, QStringLiteral("NEWCODE3"));
    }
    type(dialog->edtNewVC, "X");      // NEWCODE2X
    dialog->edtConfirmVC->setFocus(); // leaves the new-code edit
    dialog->btnOK->click();
    EXPECT_EQ(kNotChanged + "The confirmation code does not match.  Try again.\r", lastMessage());
    // The count went back to 0 when the edit was left, and the click just made raised it to 1.
    EXPECT_EQ(1, vcEdit.MismatchCount);
}

TEST_F(VerifyChangeTest, OkIsTheDefaultButtonOnlyWithThreeNonEmptyEdits) {
    EXPECT_FALSE(dialog->btnOK->isDefault());
    type(dialog->edtOldVC, "A");
    type(dialog->edtNewVC, "B");
    EXPECT_FALSE(dialog->btnOK->isDefault());
    type(dialog->edtConfirmVC, "B");
    EXPECT_TRUE(dialog->btnOK->isDefault());
    // Removes the only character, so the button has to lose its default state again as soon as one
    // edit is empty.
    pressKey(dialog->edtConfirmVC, Qt::Key_Backspace);
    EXPECT_FALSE(dialog->btnOK->isDefault());
}

TEST_F(VerifyChangeTest, TheCodesGoUpperCasedAndEncryptedAndAcceptanceClosesTheDialog) {
    // The reply has to be set before the click, which sends the request and handles the answer
    // before it returns. A first line of 0 means the change was accepted.
    host.setLines("ZNS CVC", {"0"});
    fill("oldcode1", "NewCode2", "NewCode2");
    dialog->btnOK->click();
    ASSERT_EQ(1, host.count("ZNS CVC"));
    const std::string sent = host.callsOf("ZNS CVC").front().params.at(0).value;
    EXPECT_EQ(std::string::npos, sent.find("OLDCODE1"));
    // The one parameter holds three pieces parted by ^: old code, new code and confirmation, each
    // encrypted by itself. Decrypted, they come out in capitals although they were typed in small
    // or mixed letters.
    EXPECT_EQ("OLDCODE1^NEWCODE2^NEWCODE2", decrypt(Piece(sent, "^", 1)) + "^" +
                                                decrypt(Piece(sent, "^", 2)) + "^" +
                                                decrypt(Piece(sent, "^", 3)));
    EXPECT_EQ("Your VERIFY CODE has been changed", lastMessage());
    // The dialog is hidden but not destroyed, so its result can still be read.
    EXPECT_EQ(QDialog::Accepted, dialog->result());
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(VerifyChangeTest, TheHostsReasonKeepsTheDialogOpen) {
    // A first line other than 0, here 1, refuses the change, and the line after it is the reason,
    // shown under the usual heading.
    host.setLines("ZNS CVC", {"1", "The new verify code must hold at least one letter and one digit."});
    fill("OLDCODE1", "NEWCODEX", "NEWCODEX");
    dialog->btnOK->click();
    EXPECT_EQ(kNotChanged + "The new verify code must hold at least one letter and one digit.\r",
              lastMessage());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->edtNewVC->text().isEmpty());
    EXPECT_EQ(dialog->edtNewVC, dialog->focusWidget());
}

TEST_F(VerifyChangeTest, TheHelpTextIsFetchedOnce) {
    host.setLines("ZNS AV HELP", {"Eight to twenty characters."});
    // Both clicks must show the full text, but only the first may ask the host; the second has to
    // use what was fetched before.
    dialog->btnHelp->click();
    dialog->btnHelp->click();
    EXPECT_EQ(1, host.count("ZNS AV HELP"));
    const std::string help = "Enter your current verify code first.\r\nEnter a new verify code and then "
                             "confirm it.\r\rEight to twenty characters.";
    EXPECT_EQ((std::vector<std::string>{help, help}), dialogs.texts);
}

TEST_F(VerifyChangeTest, ALostConnectionDuringTheChangeIsShownAndTheDialogStaysOpen) {
    tarvikhost::ReplyFault reset;
    reset.kind = tarvikhost::ReplyFault::Kind::Reset;
    // The connection itself was made in SetUp and works; it breaks only when the change is sent.
    host.server.setProcedureFault("ZNS CVC", reset);
    fill("OLDCODE1", "NEWCODE2", "NEWCODE2");
    dialog->btnOK->click();
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_FALSE(dialogs.texts.empty());
    // Only the fixed heading is looked for, not the details that follow it.
    EXPECT_NE(std::string::npos, lastMessage().find("Error encountered.")) << lastMessage();
}

} // namespace
} // namespace signontest
