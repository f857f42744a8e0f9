// The print settings dialog: what it shows, what OK and Cancel leave behind, and its preview of
// the settings as they stand in the dialog.
#include "GridPrintSettingsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the print settings dialog through its own widgets and checks what reaches the caller's
// GridPrintSettings. Tests either read the widgets of a dialog that is not shown, or run it
// modally through runModal(), where a queued callback edits and closes it. Font and preview
// dialogs opened by a button are handled the same way, with the timer started before the click
// that blocks. The model serves the preview, and settings is the object that only OK may change.
class GridPrintSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.setHorizontalHeaderLabels({"PATIENT", "INSTITUTION"});
        for (int row = 0; row < 150; ++row)
            model.appendRow(
                {new QStandardItem(QStringLiteral("P%1").arg(row)), new QStandardItem("HOME HOSPITAL")});
    }

    // Runs the dialog modally; `inside` acts on it while it is shown and must close it.
    void runModal(GridPrintSettingsDialog& dialog, const std::function<void()>& inside) {
        // exec() blocks, so the callback is queued first and runs inside the dialog's event loop.
        // If it leaves the dialog open, the dialog is rejected here so that exec() returns, and
        // the test fails on `closed` instead of hanging.
        bool closed = false;
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(&dialog, QApplication::activeModalWidget());
            inside();
            closed = !dialog.isVisible();
            if (!closed)
                dialog.reject();
        });
        dialog.exec();
        EXPECT_TRUE(closed);
    }

    QStandardItemModel model;
    GridPrintSettings settings;
};

TEST_F(GridPrintSettingsDialogTest, ShowsTheSettingsInMillimetres) {
    // The order is left, top, right, bottom. Four different values show a mix-up: left must read 5
    // and bottom 8.
    settings.margins = QMarginsF(5, 6, 7, 8);
    settings.orientation = QPageLayout::Landscape;
    GridPrintSettingsDialog dialog(settings, model);
    EXPECT_EQ("Tarvik Import Tool", dialog.mmoTitle->toPlainText());
    // The dialog shows months as "mm", while the settings hold Qt's "MM", since "mm" means minutes
    // to Qt.
    EXPECT_EQ("dd/mm/yyyy", dialog.cboDateFormat->currentText());
    EXPECT_EQ("Top centre", dialog.cboTitlePosition->currentText());
    EXPECT_EQ("Top left", dialog.cboDatePosition->currentText());
    EXPECT_EQ("Top right", dialog.cboPageNumberPosition->currentText());
    EXPECT_FALSE(dialog.chkTime->isChecked());
    // The format and style boxes can be used only while their check box is ticked, and both are
    // off by default.
    EXPECT_FALSE(dialog.cboTimeFormat->isEnabled());
    EXPECT_FALSE(dialog.chkBorders->isChecked());
    EXPECT_FALSE(dialog.cboBorderStyle->isEnabled());
    EXPECT_EQ(5, dialog.spnMarginLeft->value());
    EXPECT_EQ(8, dialog.spnMarginBottom->value());
    EXPECT_EQ(" mm", dialog.spnMarginLeft->suffix());
    EXPECT_EQ(" mm", dialog.spnRowSpacing->suffix());
    EXPECT_TRUE(dialog.rbLandscape->isChecked());
    EXPECT_EQ("Cells: MS Sans Serif, 8 pt", dialog.btnCellFont->text());
}

TEST_F(GridPrintSettingsDialogTest, OkKeepsWhatWasSetAndCancelLeavesTheSettingsAlone) {
    // Shared by the Cancel and the OK run, so the two differ in nothing but the button pressed.
    const auto change = [](GridPrintSettingsDialog& dialog) {
        dialog.mmoTitle->setPlainText("Clinic list\nNorth");
        dialog.chkBorders->setChecked(true);
        // findText() gives -1 for an entry that is not listed, which clears the box; the checks on
        // the settings after OK would then fail.
        dialog.cboBorderStyle->setCurrentIndex(dialog.cboBorderStyle->findText("Dotted"));
        dialog.chkTime->setChecked(true);
        dialog.cboDateFormat->setCurrentIndex(dialog.cboDateFormat->findText("yyyy-mm-dd"));
        dialog.cboPageNumberPosition->setCurrentIndex(dialog.cboPageNumberPosition->findText("Bottom right"));
        dialog.chkRepeatFixedRows->setChecked(true);
        dialog.spnMarginTop->setValue(12.5);
        dialog.spnColumnSpacing->setValue(2);
        dialog.rbLandscape->setChecked(true);
    };
    {
        // The inner scope destroys this dialog before the settings are checked, so a write on
        // closing would be caught too.
        GridPrintSettingsDialog dialog(settings, model);
        runModal(dialog, [&] {
            change(dialog);
            dialog.btnCancel->click();
        });
    }
    EXPECT_EQ(QStringList{"Tarvik Import Tool"}, settings.title);
    EXPECT_FALSE(settings.borders);
    EXPECT_EQ(QPageLayout::Portrait, settings.orientation);

    {
        // Starts from the same untouched settings, as the cancelled run must have left no trace.
        GridPrintSettingsDialog dialog(settings, model);
        runModal(dialog, [&] {
            change(dialog);
            dialog.btnOk->click();
        });
    }
    // Each line of the title box becomes one entry of the list.
    EXPECT_EQ((QStringList{"Clinic list", "North"}), settings.title);
    EXPECT_TRUE(settings.borders);
    EXPECT_EQ(Qt::DotLine, settings.borderStyle);
    EXPECT_TRUE(settings.printTime);
    EXPECT_EQ("yyyy-MM-dd", settings.dateFormat);
    EXPECT_EQ(PrintPosition::BottomRight, settings.pageNumberPosition);
    EXPECT_TRUE(settings.repeatFixedRows);
    // Only the top margin was edited; the other three must stay 0.
    EXPECT_EQ(QMarginsF(0, 12.5, 0, 0), settings.margins);
    EXPECT_EQ(2, settings.columnSpacing);
    EXPECT_EQ(QPageLayout::Landscape, settings.orientation);

    // The next time the dialog opens it shows them again.
    GridPrintSettingsDialog again(settings, model);
    EXPECT_EQ("Clinic list\nNorth", again.mmoTitle->toPlainText());
    EXPECT_EQ("Bottom right", again.cboPageNumberPosition->currentText());
    EXPECT_EQ(12.5, again.spnMarginTop->value());
}

TEST_F(GridPrintSettingsDialogTest, AFontChosenInTheFontDialogIsKept) {
    GridPrintSettingsDialog dialog(settings, model);
    QFont chosenFont(QStringLiteral("DejaVu Serif"), 11);
    QTimer::singleShot(0, [&] {
        auto* fonts = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        // This leaves only the lambda, not the test.
        ASSERT_NE(nullptr, fonts);
        fonts->setCurrentFont(chosenFont);
        chosenFont = fonts->currentFont(); // as the font database resolves it
        fonts->accept();
    });
    // Returns only after the font dialog has closed, so chosenFont already holds the resolved font
    // when it is compared.
    dialog.btnHeaderFont->click();
    EXPECT_EQ(chosenFont.family(), dialog.chosen().headerFont.family());
    EXPECT_EQ(11, dialog.chosen().headerFont.pointSize());
    // chosen() gives the state of the dialog without OK. The header font must change alone, with
    // the cell font still that of the settings.
    EXPECT_EQ(settings.cellFont, dialog.chosen().cellFont);
    EXPECT_TRUE(dialog.btnHeaderFont->text().startsWith("Header: "));
}

TEST_F(GridPrintSettingsDialogTest, ThePreviewShowsTheGridWithTheSettingsNotYetConfirmed) {
    GridPrintSettingsDialog dialog(settings, model);
    dialog.rbLandscape->setChecked(true);
    int pagesShown = 0;
    // Starts as portrait, so the later check fails if the callback never reached the preview.
    QPageLayout::Orientation orientationShown = QPageLayout::Portrait;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(nullptr, preview);
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(nullptr, pages);
        // Makes the preview paint its pages now; the page count read next would otherwise depend
        // on whether it had already done so.
        pages->updatePreview();
        pagesShown = pages->pageCount();
        orientationShown = pages->orientation();
        preview->reject();
    });
    dialog.btnPreview->click();
    EXPECT_GE(pagesShown, 2); // 150 records do not fit on one page
    EXPECT_EQ(QPageLayout::Landscape, orientationShown);
    // The preview works from the dialog's state, and the caller's settings stay as they were,
    // since OK was not pressed.
    EXPECT_EQ(QPageLayout::Portrait, settings.orientation);
}

} // namespace
