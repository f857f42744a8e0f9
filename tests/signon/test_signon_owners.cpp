// The windows opened while the sign-on window is up belong to the window they are opened from,
// so that a window manager keeps them above it (the sign-on window stays on top of the others).
#include "test_signon_support.h"

#include "Loginfrm.h"
#include "VCEdit.h"
#include "fRPCBErrMsg.h"

#include <QPushButton>

namespace signontest {
namespace {

TEST(SignOnOwners, PropertiesBelongToTheSignOnWindow) {
    TfrmSignon window;
    QWidget* owner = nullptr;
    ModalScript script;
    script.then("TSignonConfiguration", [&](QDialog& dialog) {
        owner = dialog.parentWidget();
        child<QPushButton>(dialog, "CancelBtn")->click();
    });
    window.SysCommand(1);
    EXPECT_EQ(&window, owner);
}

TEST(SignOnOwners, TheVerifyCodeChangeBelongsToTheWindowItIsOpenedFrom) {
    QDialog opener;
    opener.setObjectName(QStringLiteral("Opener"));
    QWidget* owner = nullptr;
    ModalScript script;
    script.then("Opener",
                [&](QDialog& dialog) {
                    TVCEdit change(&dialog);
                    change.ChangeVerifyCode();
                    dialog.accept();
                })
        .then("TfrmVCEdit", [&](QDialog& dialog) {
            owner = dialog.parentWidget();
            child<QPushButton>(dialog, "btnCancel")->click();
        });
    opener.exec();
    EXPECT_EQ(&opener, owner);
}

TEST(SignOnOwners, TheErrorWindowEndsSoonUnderItsButton) {
    TfrmErrMsg window;
    EXPECT_LE(window.height() - window.btnOK->geometry().bottom(), 12);
    EXPECT_GE(window.height() - window.btnOK->geometry().bottom(), 4);
}

} // namespace
} // namespace signontest
