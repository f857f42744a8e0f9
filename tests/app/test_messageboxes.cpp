// The message boxes of the desktop platform.
#include "../servers/test_modal_support.h"

#include "GuiPlatform.h"

#include <QAbstractButton>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <set>

namespace {

using modaltest::onModal;

// Drives real message boxes from handlers registered beforehand, because showMessage blocks until
// its box is closed. A handler inspects the open box, then clicks a button to let the call return,
// and the checks follow. Without that click the test would hang.
TEST(MessageBoxes, SaveDiscardCancelEachHaveTheirOwnMnemonic) {
    std::set<QChar> mnemonics;
    onModal("MessageBox", [&](QWidget& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        for (const QMessageBox::StandardButton which : {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel}) {
            const QString text = box.button(which)->text();
            const qsizetype amp = text.indexOf(QLatin1Char('&'));
            // A text without an ampersand, or with one at its very end, adds nothing.
            if (amp >= 0 && amp + 1 < text.size())
                mnemonics.insert(text.at(amp + 1).toLower());
        }
        box.button(QMessageBox::Discard)->click();
    });
    MessageBoxDialogs dialogs;
    EXPECT_EQ(Dialogs::Answer::Discard,
              dialogs.showMessage("Save?", "", Dialogs::Buttons::SaveDiscardCancel, Dialogs::Icon::Question));
    // The set drops duplicates and ignores letter case, so two buttons sharing a letter would
    // leave 2 here.
    EXPECT_EQ(3u, mnemonics.size());
}

TEST(MessageBoxes, ABoxBelongsToTheModalWindowItIsShownFrom) {
    QDialog opener;
    opener.setObjectName(QStringLiteral("Opener"));
    QWidget* owner = nullptr;
    onModal("Opener", [&](QWidget& dialog) {
        // The inner handler is registered while the opener is already modal, just before the box
        // that it answers.
        onModal("MessageBox", [&](QWidget& box) {
            owner = box.parentWidget();
            static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
        });
        MessageBoxDialogs().showMessage("Locked", "", Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        static_cast<QDialog&>(dialog).accept();
    });
    opener.exec();
    EXPECT_EQ(&opener, owner);
}

} // namespace
