// Check Entries and "Show only records not imported" in the main window, against the simulated
// host with the demo data and the sample import file.
#include "test_frmmain_support.h"

#include "EntryMarksModel.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>

#include <algorithm>

namespace apptest {
namespace {


// The cells of the sample file that the host's lists show to be wrong, by file row: an unknown
// institution, type 5, a modifier that is no team, and 13/45/2027. The host refuses two more
// records (a patient it does not know, an entry it already holds), which no list shows.
const std::vector<std::string> kSampleMarks = {"6 INSTITUTION", "7 TYPE", "8 TYPE MODIFIER",
                                               "9 DESIRED DATE"};

class FrmMainCheckTest : public FrmMainDemoTest {
protected:
    void SetUp() override {
        FrmMainDemoTest::SetUp();
        openSampleCopy();
        ASSERT_EQ(MainState::FileOpen, frm().state());
    }

    // The model behind the grid, not the record table. With the filter on it has fewer rows than
    // records(), so a row index used here is no record index; rowNumber() gives the way back.
    QAbstractItemModel& shown() { return *frm().AdvStringGrid1->model(); }

    // "ROW COLUMN" of every marked cell the grid shows, ROW being the vertical header's number.
    std::vector<std::string> marked() {
        // Cells are collected row by row, then by column, so the result can be compared with
        // kSampleMarks in file order. An unmarked cell has no background value and yields a
        // default brush, which is black, so the comparison depends on the mark colour being
        // something else.
        std::vector<std::string> cells;
        for (int row = 0; row < shown().rowCount(); ++row)
            for (int column = 0; column < shown().columnCount(); ++column)
                if (shown().index(row, column).data(Qt::BackgroundRole).value<QBrush>().color() ==
                    EntryMarksModel::markColor())
                    cells.push_back(rowNumber(row) + " " + recordColumnHeading(column).toStdString());
        return cells;
    }
    // The header counts from 1 in the record table, so grid row 5 of the unfiltered sample gives
    // "6". Callers subtract 1 to get a record index.
    std::string rowNumber(int row) { return shown().headerData(row, Qt::Vertical).toString().toStdString(); }
    std::vector<std::string> shownStatuses() {
        std::vector<std::string> list;
        for (int row = 0; row < shown().rowCount(); ++row)
            list.push_back(shown().index(row, ImportStatusColumn).data().toString().toStdString());
        return list;
    }

    int importCalls() const {
        const auto raw = host->server().rawRequests();
        return int(std::count_if(raw.begin(), raw.end(), [](const std::string& request) {
            return request.find(kWaitListImportProcedure) != std::string::npos;
        }));
    }
};

TEST_F(FrmMainCheckTest, CheckEntriesMarksExactlyTheCellsTheListsShowAndSendsNothing) {
    frm().CheckEntries1->trigger();
    // Vectors compare by length and order, so an extra mark fails as surely as a lacking one.
    EXPECT_EQ(kSampleMarks, marked());
    EXPECT_EQ(0, importCalls());
    // The check must leave the status column alone: ten empty texts, and below, a table that does
    // not count as modified.
    EXPECT_EQ(std::vector<std::string>(10, ""), shownStatuses());
    EXPECT_FALSE(frm().records().isModified());
    EXPECT_EQ("Records with problems: 4 of 10", frm().statusText().toStdString());
    EXPECT_TRUE(dialogs.texts.empty());

    // Grid row 5 is the record numbered 6, the one whose institution the host does not know.
    const QModelIndex institution = shown().index(5, InstitutionColumn);
    EXPECT_EQ("INSTITUTION: not in the host's list of institutions",
              institution.data(Qt::ToolTipRole).toString().toStdString());
    EXPECT_EQ(EntryMarksModel::markColor(), institution.data(Qt::BackgroundRole).value<QBrush>().color());
    // The mark has an icon as well as a colour, so it does not depend on colour alone.
    EXPECT_FALSE(institution.data(Qt::DecorationRole).value<QIcon>().isNull());
    // A sound cell in the same row has no background value at all, which shows that the mark
    // belongs to the cell and not to the record.
    EXPECT_FALSE(shown().index(5, PatientColumn).data(Qt::BackgroundRole).isValid());
}

TEST_F(FrmMainCheckTest, AssistiveTechnologyReadsTheCellsAndTheReasons) {
    frm().CheckEntries1->trigger();
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(frm().AdvStringGrid1);
    // The query returns null when no accessible interface exists for the widget; the assertions
    // stop the test before the pointers are used.
    ASSERT_NE(nullptr, grid);
    ASSERT_NE(nullptr, grid->tableInterface());
    EXPECT_EQ("Import entries", grid->text(QAccessible::Name).toStdString());
    QAccessibleInterface* cell = grid->tableInterface()->cellAt(5, InstitutionColumn);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ("TARVIK EAST", cell->text(QAccessible::Name).toStdString());
    // The description must carry the same reason as the tooltip, while the name stays the plain
    // cell text.
    EXPECT_EQ("INSTITUTION: not in the host's list of institutions",
              cell->text(QAccessible::Description).toStdString());
}

TEST_F(FrmMainCheckTest, TheHostRefusesEveryMarkedRecord) {
    frm().CheckEntries1->trigger();
    const auto who = [this](int record) {
        return (frm().records().text(record, PatientColumn) + QLatin1Char(' ') +
                frm().records().text(record, InstitutionColumn) + QLatin1Char(' ') +
                frm().records().text(record, DesiredDateColumn))
            .toStdString();
    };
    std::vector<std::string> before;
    for (const std::string& cell : marked())
        before.push_back(who(std::stoi(cell) - 1) + cell.substr(cell.find(' ')));
    importAndWait();
    ASSERT_EQ(MainState::RunFinished, frm().state());
    // The end sort moved the records; the marks went with them, and each names a refused record.
    std::vector<std::string> after;
    for (const std::string& cell : marked()) {
        const int record = std::stoi(cell) - 1;
        after.push_back(who(record) + cell.substr(cell.find(' ')));
        EXPECT_TRUE(frm().records().text(record, ImportStatusColumn).startsWith(QStringLiteral("Failed - ")))
            << cell;
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(before, after);
}

TEST_F(FrmMainCheckTest, FixingAMarkedCellTakesItsMarkAway) {
    frm().CheckEntries1->trigger();
    // The edit goes through the grid's model, as typing would. The mark must go without a second
    // Check Entries, and the other three must stay.
    ASSERT_TRUE(shown().setData(shown().index(5, InstitutionColumn), QStringLiteral("TARVIK MAIN")));
    EXPECT_EQ((std::vector<std::string>{"7 TYPE", "8 TYPE MODIFIER", "9 DESIRED DATE"}), marked());
    EXPECT_EQ(0, importCalls());
}

// The count follows the marks while it is shown; a text shown since is left alone.
TEST_F(FrmMainCheckTest, TheStatusBarsCountFollowsTheMarks) {
    frm().CheckEntries1->trigger();
    ASSERT_TRUE(shown().setData(shown().index(5, InstitutionColumn), QStringLiteral("TARVIK MAIN")));
    EXPECT_EQ("Records with problems: 3 of 10", frm().statusText().toStdString());
    ASSERT_TRUE(shown().setData(shown().index(8, DesiredDateColumn), QStringLiteral("1/31/2027")));
    ASSERT_TRUE(shown().setData(shown().index(7, TypeModifierColumn), QStringLiteral("x")));
    EXPECT_EQ("Records with problems: 2 of 10", frm().statusText().toStdString());
    frm().setStatusText(QStringLiteral("something else"));
    ASSERT_TRUE(shown().setData(shown().index(5, InstitutionColumn), QStringLiteral("NOWHERE")));
    EXPECT_EQ("something else", frm().statusText().toStdString());
}

// The current cell is framed in the highlight colour, focused or not; a marked cell keeps its
// colour when current and selected; a cell Find only selects (IMPORT STATUS) is framed too.
TEST_F(FrmMainCheckTest, TheCurrentCellIsFramedAndAMarkedOneKeepsItsColour) {
    frm().resize(1400, 600); // every column in view, beside the panel of reasons
    frm().CheckEntries1->trigger();
    RecordsGrid& grid = *frm().AdvStringGrid1;
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const auto pixels = [&grid](const QModelIndex& index) {
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(index);
        const qreal scale = image.devicePixelRatio();
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * scale), int(y * scale)); };
        return std::pair<QColor, QColor>{at(cell.left() + 1, cell.center().y()),
                                         at(cell.center().x(), cell.top() + 5)};
    };
    const QModelIndex marked = shown().index(5, InstitutionColumn);
    grid.setCurrentIndex(marked);
    grid.selectionModel()->select(marked, QItemSelectionModel::ClearAndSelect);
    auto [edge, inside] = pixels(marked);
    EXPECT_EQ(highlight, edge);
    EXPECT_EQ(EntryMarksModel::markColor(), inside);

    frm().Memo1->setFocus(); // the grid without the focus still shows where its cursor is
    EXPECT_EQ(highlight, pixels(marked).first);
    const QModelIndex status = shown().index(2, ImportStatusColumn);
    grid.setCurrentIndex(QModelIndex());
    grid.selectionModel()->select(status, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(highlight, pixels(status).first);
    EXPECT_NE(highlight, pixels(marked).first);
}

// What the tooltip tells the mouse, the status bar tells the keyboard.
TEST_F(FrmMainCheckTest, TheStatusBarReadsTheCurrentCellsReason) {
    frm().CheckEntries1->trigger();
    auto* reason = frm().findChild<QLabel*>(QStringLiteral("lblCellReason"));
    ASSERT_NE(nullptr, reason);
    frm().AdvStringGrid1->setCurrentIndex(shown().index(5, InstitutionColumn));
    EXPECT_EQ("INSTITUTION: not in the host's list of institutions", reason->text().toStdString());
    EXPECT_FALSE(reason->isHidden());
    EXPECT_EQ(reason->text(), QAccessible::queryAccessibleInterface(reason)->text(QAccessible::Name)); // read as it is
    frm().AdvStringGrid1->setCurrentIndex(shown().index(5, PatientColumn));
    EXPECT_EQ("", reason->text().toStdString());
    EXPECT_TRUE(reason->isHidden());
    // Mended under the cursor: the reason goes with the mark.
    frm().AdvStringGrid1->setCurrentIndex(shown().index(8, DesiredDateColumn));
    EXPECT_EQ(0, reason->text().indexOf(QLatin1String("DESIRED DATE")));
    ASSERT_TRUE(shown().setData(shown().index(8, DesiredDateColumn), QStringLiteral("1/31/2027")));
    EXPECT_EQ("", reason->text().toStdString());
}

TEST_F(FrmMainCheckTest, ALookupThatFailsIsShownAndMarksNothing) {
    tarvikhost::ReplyFault fault;
    fault.kind = tarvikhost::ReplyFault::Kind::MError;
    fault.text = "M ERROR=<UNDEFINED>";
    host->server().setProcedureFault("RQ W/L RETRIVE CLINIC(#409.32)", fault);
    frm().CheckEntries1->trigger();
    // The error's own text, not a failed connection: the connection is fine.
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(std::string::npos, dialogs.texts[0].find("Connection to server could not be established!"));
    EXPECT_NE(std::string::npos, dialogs.texts[0].find("M ERROR=<UNDEFINED>")) << dialogs.texts[0];
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(0, importCalls());
}

TEST_F(FrmMainCheckTest, TheFilterHidesExactlyTheSuccessesAndKeepsTheTablesRowNumbers) {
    importAndWait();
    ASSERT_EQ("10 Processed 4 Successful 6 Failed", frm().statusText().toStdString());
    // Sorted by PATIENT, the four successes stand between the refusals.
    frm().records().sortBy(PatientColumn, Qt::AscendingOrder);
    std::vector<std::string> notImported;
    for (int record = 0; record < frm().records().rowCount(); ++record)
        if (frm().records().text(record, ImportStatusColumn) != QStringLiteral("success"))
            notImported.push_back(std::to_string(record + 1));
    ASSERT_EQ(6u, notImported.size());

    frm().NotImported1->trigger();
    ASSERT_TRUE(frm().NotImported1->isChecked());
    std::vector<std::string> numbers;
    for (int row = 0; row < shown().rowCount(); ++row)
        numbers.push_back(rowNumber(row));
    EXPECT_EQ(notImported, numbers);
    EXPECT_EQ(6, frm().AdvStringGrid1->verticalHeader()->count());
    for (const std::string& status : shownStatuses())
        EXPECT_EQ(0u, status.find("Failed - ")) << status;

    // An edit of a shown row reaches its record.
    const int record = std::stoi(numbers[2]) - 1;
    ASSERT_TRUE(shown().setData(shown().index(2, TypeColumn), QStringLiteral("3")));
    EXPECT_EQ("3", frm().records().text(record, TypeColumn).toStdString());

    frm().NotImported1->trigger();
    EXPECT_EQ(10, shown().rowCount());
    EXPECT_EQ(10, frm().AdvStringGrid1->verticalHeader()->count());
}

TEST_F(FrmMainCheckTest, PrintWithTheFilterPrintsTheRowsShown) {
    importAndWait();
    ASSERT_EQ("10 Processed 4 Successful 6 Failed", frm().statusText().toStdString());
    frm().NotImported1->trigger();
    const QString shownPage = printedPdf(*frm().Print2).first;
    EXPECT_TRUE(shownPage.contains(QLatin1String("Patient SMITH,JOHN not found"))) << shownPage.toStdString();
    EXPECT_FALSE(shownPage.contains(QLatin1String("success"))) << shownPage.toStdString();

    frm().NotImported1->trigger();
    const QString wholePage = printedPdf(*frm().Print2).first;
    EXPECT_TRUE(wholePage.contains(QLatin1String("success"))) << wholePage.toStdString();
}

TEST_F(FrmMainCheckTest, ImportWithTheFilterSendsWhatItSendsWithout) {
    importAndWait();
    const int firstRun = importCalls();
    ASSERT_EQ(10, firstRun);
    frm().NotImported1->trigger();
    ASSERT_EQ(6, shown().rowCount());
    importAndWait();
    // The six refused records again, up to the first success, as on the whole table.
    EXPECT_EQ(firstRun + 6, importCalls());
    EXPECT_EQ("6 Processed 0 Successful 6 Failed", frm().statusText().toStdString());
    EXPECT_EQ(6, shown().rowCount());
    EXPECT_EQ(10, frm().records().rowCount());
}

TEST_F(FrmMainCheckTest, TheNewActionsFollowTheWindowsStates) {
    EXPECT_TRUE(frm().CheckEntries1->isEnabled());
    EXPECT_TRUE(frm().ToolButtonCheck->isEnabled());
    EXPECT_TRUE(frm().NotImported1->isEnabled());
    // Nothing has been edited or imported, so closing asks no question and goes straight to the
    // state without a file.
    frm().Close1Click();
    EXPECT_FALSE(frm().CheckEntries1->isEnabled());
    EXPECT_FALSE(frm().ToolButtonCheck->isEnabled());
    EXPECT_FALSE(frm().NotImported1->isEnabled());
}

} // namespace
} // namespace apptest
