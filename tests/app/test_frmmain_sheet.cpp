// The clerk's spreadsheet in the main window: a workbook's sheet chosen and its statuses saved
// beside it, paste from the clipboard, Replace, Fill Down, and the panel of what is left to fix
// with its suggestion, against the simulated host with the demo data.
#include "test_frmmain_support.h"

#include "FindReplaceDialog.h"
#include "GridEditActions.h"
#include "ImportFile.h"
#include "ReasonsPanel.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>

#include <cstring>

namespace apptest {
namespace {

// Drives the shown main window through whole clerk actions on a connection the base fixture has
// already signed on. Modal windows are answered by handlers registered with onModal, and the file
// dialogs by paths queued in fileDialogs, so each answer must be in place before the action that
// raises the dialog. Results are then read back from frm().records(), the grid's model,
// dialogs.texts and the status text. Record numbers count from 0 below the heading row.
const char* const kWorkbooks = TARVIK_SOURCE_DIR "/tests/data/workbooks/";

class FrmMainSheetTest : public FrmMainDemoTest {
protected:
    // Opens a copy of a sample workbook, answering the sheet choice with sheet (or cancelling it
    // when empty) should it come.
    QString openWorkbook(const char* name, const QString& sheet, bool* asked = nullptr) {
        onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
        // The sheet name is copied into the handler, which runs later inside Open1Click, while
        // asked stays a pointer so that the flag it sets is the caller's own variable.
        onModal("SheetChoice", [sheet, asked](QWidget& dialog) {
            auto& choice = static_cast<QInputDialog&>(dialog);
            if (asked)
                *asked = true;
            if (sheet.isEmpty()) {
                choice.reject();
                return;
            }
            choice.setTextValue(sheet);
            choice.accept();
        });
        // The copy keeps the sample's extension, taken from the last dot: sample.xlsx becomes
        // "Wait list.xlsx", which is why Save later proposes "Wait list.import.csv".
        const QString copy =
            dir.filePath(QStringLiteral("Wait list") + QLatin1String(std::strrchr(name, '.')));
        // QFile::copy does not overwrite, so a copy left by an earlier call in the same test has
        // to go first. The cancelled and the answered opening of sample.ods both use this path.
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(QLatin1String(kWorkbooks) + QLatin1String(name), copy));
        fileDialogs.opens.push_back(copy);
        frm().Open1Click();
        return copy;
    }

    RecordsGrid& grid() { return *frm().AdvStringGrid1; }
    GridEditActions& edits() { return *frm().findChild<GridEditActions*>(); }
    // Takes rows and columns of the grid's model, whereas cell() takes a record number. The two
    // agree only while all records are shown, since choosing a reason in the panel shrinks the
    // model.
    void select(int firstRow, int firstColumn, int lastRow, int lastColumn) {
        QAbstractItemModel& model = *grid().model();
        // The current cell is set before the range because setCurrentIndex changes the selection
        // itself; ClearAndSelect then leaves exactly the rectangle, with its top left cell
        // current.
        grid().setCurrentIndex(model.index(firstRow, firstColumn));
        grid().selectionModel()->select(
            QItemSelection(model.index(firstRow, firstColumn), model.index(lastRow, lastColumn)),
            QItemSelectionModel::ClearAndSelect);
    }
    std::string cell(int record, int column) { return frm().records().text(record, column).toStdString(); }
};

TEST_F(FrmMainSheetTest, AWorkbookOfSeveralSheetsAsksWhichAndACancelOpensNothing) {
    bool asked = false;
    openWorkbook("sample.ods", QString(), &asked);
    EXPECT_TRUE(asked);
    EXPECT_EQ(MainState::NoFile, frm().state());
    EXPECT_TRUE(dialogs.texts.empty());
    EXPECT_EQ("Ready to Import", frm().statusText().toStdString());

    // Opening the same sample again after the cancel shows that the cancelled attempt leaves
    // nothing that blocks the next one.
    openWorkbook("sample.ods", QStringLiteral("Repeated"));
    ASSERT_EQ(MainState::FileOpen, frm().state());
    EXPECT_EQ(3, frm().records().rowCount());
    EXPECT_EQ("SAME", cell(2, InstitutionColumn));
}

// The header row is the grid's heading, not a record; Save proposes the import file beside the
// workbook, which keeps its bytes.
TEST_F(FrmMainSheetTest, SaveProposesTheImportFileBesideTheWorkbookAndLeavesTheWorkbookAlone) {
    const QString workbook = openWorkbook("sample.xlsx", QStringLiteral("Wait list"));
    ASSERT_EQ(MainState::FileOpen, frm().state());
    EXPECT_EQ(10, frm().records().rowCount());
    EXPECT_EQ("ALDEN,MARA", cell(0, PatientColumn));
    // Read before either save, to be compared with the bytes afterwards. A failed open yields an
    // empty array, which would then differ from the real workbook instead of passing unnoticed.
    const QByteArray before = [&] {
        QFile file(workbook);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Saving over the workbook itself is refused.
    fileDialogs.saves.push_back(workbook);
    frm().Save1->trigger();
    // Stops the test here if no message came, because the next line indexes the first one.
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_NE(dialogs.texts[0].find("The workbook is left as it is"), std::string::npos) << dialogs.texts[0];

    const QString beside = dir.filePath(QStringLiteral("Wait list.import.csv"));
    fileDialogs.saves.push_back(beside);
    frm().Save1->trigger();
    // The last start path is the one the second Save offered. It is recorded apart from the
    // scripted answer, so this checks the window's own proposal.
    EXPECT_EQ(beside, fileDialogs.startPaths.back());
    EXPECT_EQ(workbook, frm().fileName()) << "the workbook stays the open file; its records go beside it";
    QFile file(workbook);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, file.readAll());
    RecordTable saved;
    ASSERT_TRUE(openImportFile(beside, saved));
    EXPECT_EQ(10, saved.rowCount());
    // Month 13 and day 45 make no date, so finding the text unchanged in record 8 shows that
    // saving writes cells as they stand, without correcting them.
    EXPECT_EQ("13/45/2027", saved.text(8, DesiredDateColumn).toStdString());
}

TEST_F(FrmMainSheetTest, PasteFillDownAndReplaceAreOneUndoStepEachAndLeaveImportStatusAlone) {
    openSampleCopy();
    const QString status = frm().records().text(0, ImportStatusColumn);
    // A block from a spreadsheet: two rows of three cells, the last over IMPORT STATUS.
    auto* mime = new QMimeData;
    // Tabs part cells and CR LF parts rows. The first row's five cells run from INSTITUTION
    // through IMPORT STATUS, and the second row's three have an empty one in the middle.
    mime->setText(
        QStringLiteral("TARVIK MAIN\t2\tBLUE TEAM NURSE\tx\tsuccess\r\nTARVIK MAIN\t\tRED TEAM\r\n"));
    QApplication::clipboard()->setMimeData(mime);
    // Selecting a single cell is enough: the paste spreads right and down from it.
    select(0, InstitutionColumn, 0, InstitutionColumn);
    edits().Paste1->trigger();
    EXPECT_EQ("2", cell(0, TypeColumn));
    EXPECT_EQ("x", cell(0, DesiredDateColumn));
    EXPECT_EQ(status.toStdString(), cell(0, ImportStatusColumn));
    // An empty pasted cell clears its target: record 1 held type 4, as the undo below shows.
    EXPECT_EQ("", cell(1, TypeColumn));
    EXPECT_EQ("RED TEAM", cell(1, TypeModifierColumn));
    EXPECT_NE(frm().statusText().indexOf(QLatin1String("IMPORT STATUS is left to the import run")), -1);
    frm().Undo1->trigger();
    EXPECT_EQ("1", cell(0, TypeColumn));
    EXPECT_EQ("4", cell(1, TypeColumn));

    // Copy puts the block on the clipboard as text and as a table.
    select(0, PatientColumn, 1, InstitutionColumn);
    edits().Copy1->trigger();
    EXPECT_EQ("ALDEN,MARA\tTARVIK MAIN\r\nBRISK,TOMAS\tTARVIK NORTH CLINIC\r\n",
              QApplication::clipboard()->mimeData()->text().toStdString());
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasHtml());

    // The top cell of the selection is the source, so record 0's date is written down to record 2,
    // which was empty before.
    select(0, DesiredDateColumn, 2, DesiredDateColumn);
    edits().FillDown1->trigger();
    EXPECT_EQ("01/15/2027", cell(2, DesiredDateColumn));
    frm().Undo1->trigger();
    EXPECT_EQ("", cell(2, DesiredDateColumn));

    onModal("FindReplaceDialog", [](QWidget& dialog) {
        // Typed in lower case, yet it finds "TARVIK MAIN", so the search ignores case with the
        // dialog's settings left alone.
        child<QLineEdit>(dialog, "edtFind").setText(QStringLiteral("tarvik main"));
        child<QLineEdit>(dialog, "edtReplace").setText(QStringLiteral("TARVIK NORTH CLINIC"));
        auto& column = child<QComboBox>(dialog, "cboColumn");
        column.setCurrentIndex(column.findText(QStringLiteral("INSTITUTION")));
        child<QPushButton>(dialog, "btnReplaceAll").click();
        EXPECT_EQ("Replaced in 7 cells", child<QLabel>(dialog, "lblResult").text().toStdString());
        static_cast<QDialog&>(dialog).reject();
    });
    edits().Replace1->trigger();
    EXPECT_EQ("Replaced in 7 cells", frm().statusText().toStdString());
    EXPECT_EQ("TARVIK NORTH CLINIC", cell(0, InstitutionColumn));
    // One undo must bring back all seven cells; records 0 and 9, the first and last of the ten,
    // are sampled.
    frm().Undo1->trigger();
    EXPECT_EQ("TARVIK MAIN", cell(0, InstitutionColumn));
    EXPECT_EQ("TARVIK MAIN", cell(9, InstitutionColumn));
}

// After Check Entries the panel lists the reasons with their counts; choosing one shows only its
// records; the suggestion for an unlisted value fixes every cell holding it as one undo step.
TEST_F(FrmMainSheetTest, ThePanelListsWhatIsLeftByReasonAndItsSuggestionFixesEveryCell) {
    openSampleCopy();
    // Record 5 already holds this unlisted name, so the edit raises the count for that reason to
    // 2.
    frm().records().setText(2, InstitutionColumn, QStringLiteral("TARVIK EAST")); // two records now
    frm().CheckEntries1->trigger();
    auto& panel = *frm().findChild<ReasonsPanel*>(QStringLiteral("ReasonsPanel"));
    ASSERT_TRUE(panel.isVisible());
    panel.refresh();
    QStringList reasons;
    for (int row = 0; row < panel.lstReasons->count(); ++row)
        reasons << panel.lstReasons->item(row)->text();
    EXPECT_EQ(
        (QStringList{QStringLiteral("All records"),
                     QStringLiteral("INSTITUTION: not in the host's list of institutions: 2"),
                     QStringLiteral("TYPE: must be 1, 2, 3 or 4: 1"),
                     QStringLiteral("TYPE MODIFIER: not in the host's list of teams (wait-list type 1): 1"),
                     QStringLiteral("DESIRED DATE: not a date the host reads; write month/day/year or "
                                    "year-month-day with a four-digit year: 1")}),
        reasons);
    // Row 0 is "All records", so row 1 is the INSTITUTION reason, and the grid drops from ten rows
    // to its two records.
    panel.lstReasons->setCurrentRow(1);
    EXPECT_EQ(2, grid().model()->rowCount());
    ASSERT_GE(panel.lstSuggestions->count(), 1);
    EXPECT_EQ("INSTITUTION \"TARVIK EAST\" (2 records): did you mean TARVIK MAIN?",
              panel.lstSuggestions->item(0)->text().toStdString());
    panel.lstSuggestions->setCurrentRow(0);
    // Applies the suggestion selected above and returns the number of cells changed, here records
    // 2 and 5. The single undo below restores both.
    EXPECT_EQ(2, panel.fixAll());
    EXPECT_EQ("TARVIK MAIN", cell(2, InstitutionColumn));
    EXPECT_EQ(10, grid().model()->rowCount()) << "the reason is fixed everywhere: all records again";
    EXPECT_EQ(0, panel.lstReasons->currentRow());
    frm().Undo1->trigger();
    EXPECT_EQ("TARVIK EAST", cell(2, InstitutionColumn));
    EXPECT_EQ("TARVIK EAST", cell(5, InstitutionColumn));
}

} // namespace
} // namespace apptest
