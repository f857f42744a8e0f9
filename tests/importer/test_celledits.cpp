// The grid's edits of many cells (paste, fill down, replace, fix one value everywhere), the
// clipboard's block of cells, the record rules they share with the check and the import record,
// and what is left to fix counted by reason with the nearest entries for an unlisted value.
#include "CellBlock.h"
#include "CellEdits.h"
#include "EditHistory.h"
#include "EntryCheck.h"
#include "ImportFile.h"
#include "ImportRecord.h"
#include "ReasonCounts.h"
#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordTable.h"
#include "ValueSuggestions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Plain strings let a failed comparison print readable cells.
Rows rowsOf(const CellBlock& block) {
    Rows rows;
    for (const auto& row : block) {
        rows.emplace_back();
        for (const QString& cell : row)
            rows.back().push_back(cell.toStdString());
    }
    return rows;
}

// Reads the decoded text, not the file's bytes, and by default just the six columns of a record,
// patient to import status.
Rows cells(const RecordTable& table, int columns = RecordColumnCount) {
    Rows rows;
    for (int record = 0; record < table.rowCount(); ++record) {
        rows.emplace_back();
        for (int column = 0; column < columns; ++column)
            rows.back().push_back(table.text(record, column).toStdString());
    }
    return rows;
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct BlockCase {
    const char* name;
    const char* text;
    Rows rows;
};

class ClipboardBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ClipboardBlocks, ReadAsSpreadsheetsWriteThem) {
    EXPECT_EQ(GetParam().rows, rowsOf(readCellBlock(QString::fromUtf8(GetParam().text))));
}

// A quote opens a quoted cell only as the cell's first character, so 5" wide stays as typed. A tab
// at the end of a line still makes a cell: tab, b, tab gives three. An empty line is a row with
// one empty cell, while empty text has no rows.
INSTANTIATE_TEST_SUITE_P(
    Texts, ClipboardBlocks,
    ::testing::Values(BlockCase{"OneCell", "TARVIK MAIN", {{"TARVIK MAIN"}}},
                      BlockCase{"FinalLineBreakAddsNoRow", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
                      BlockCase{"LinesOfATextEditor", "a\nb\tc\n", {{"a"}, {"b", "c"}}},
                      BlockCase{"EmptyCellsStand", "\tb\t\n", {{"", "b", ""}}},
                      BlockCase{"QuotedCellHoldsTabAndLineBreak", "\"x\ty\nz\"\tw\n", {{"x\ty\nz", "w"}}},
                      BlockCase{"DoubledQuote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
                      BlockCase{"QuoteInsideACellIsText", "5\" wide\tb\n", {{"5\" wide", "b"}}},
                      BlockCase{"EmptyLineIsAnEmptyRow", "a\n\nb\n", {{"a"}, {""}, {"b"}}},
                      BlockCase{"Nothing", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClipboardBlock, WrittenTextReadsBackAndHtmlIsEscaped) {
    const CellBlock block = {{QStringLiteral("a\tb"), QStringLiteral("\"q\"")}, {QStringLiteral("<x>"), {}}};
    // The tab and the quotes survive only if the writer quotes such cells and doubles the quotes
    // inside them, as the reader expects.
    EXPECT_EQ(rowsOf(block), rowsOf(readCellBlock(cellBlockText(block))));
    // An empty cell still gets its td, which keeps the cells after it in their columns.
    EXPECT_EQ(
        "<table><tr><td>a\tb</td><td>&quot;q&quot;</td></tr><tr><td>&lt;x&gt;</td><td></td></tr></table>",
        cellBlockHtml(block).toStdString());
}

class CellEditsTest : public ::testing::Test {
protected:
    // The history is attached before the load, yet loading is not a step to undo. The records
    // cover an untouched status, a failed one and an imported one, and the last has its
    // institution in lower case.
    void SetUp() override {
        table.load(readImportFile("A,TARVIK MAIN,1,RED TEAM,,\nB,TARVIK EST,1,RED TEAM,,Failed - x\n"
                                  "C,TARVIK EST,2,BLUE TEAM NURSE,,\nD,tarvik est,1,RED TEAM,,success\n"));
    }
    RecordTable table;
    // Must follow the table it is built from, since members are constructed in order of
    // declaration and destroyed in reverse.
    EditHistory history{table};
};

TEST_F(CellEditsTest, ABlockPastesFromTheTopLeftAndNeverIntoImportStatus) {
    const Rows before = cells(table);
    EditHistory::Group oneStep(history);
    const PasteResult result =
        pasteBlock(table, {{1}, TypeModifierColumn, TypeModifierColumn},
                   readCellBlock(QStringLiteral("X1\t01/02/2027\tsuccess\textra\nX2\t\n")), {1, 2, 3});
    // X1, the date and X2 are the three changes. The empty cell below the date meets a cell that
    // is empty already and does not count. The word success falls on the status column and is
    // skipped, and extra falls beyond it and is dropped.
    EXPECT_EQ(3, result.changed);
    EXPECT_EQ(1, result.skippedStatus);
    EXPECT_EQ((Rows{{"A", "TARVIK MAIN", "1", "RED TEAM", "", ""},
                    {"B", "TARVIK EST", "1", "X1", "01/02/2027", "Failed - x"},
                    {"C", "TARVIK EST", "2", "X2", "", ""},
                    {"D", "tarvik est", "1", "RED TEAM", "", "success"}}),
              cells(table));
    EXPECT_EQ(6, table.columnCount()) << "a paste does not widen the grid";
    EXPECT_NE(before, cells(table));
}

TEST_F(CellEditsTest, OneCellIntoASelectionFillsItAndThePasteIsOneUndoStep) {
    const Rows before = cells(table);
    {
        // The group ends with this block. The undo below comes after that, so it takes back all
        // six cells together.
        EditHistory::Group oneStep(history);
        const PasteResult result = pasteBlock(table, {{0, 1, 2}, InstitutionColumn, TypeColumn},
                                              readCellBlock(QStringLiteral("A^B\n")), {0, 1, 2, 3});
        // One copied cell fills three records by two columns. A caret cannot travel to the host,
        // so all six cells count as such, but they are written all the same.
        EXPECT_EQ(6, result.changed);
        EXPECT_EQ(6, result.cannotTravel);
    }
    EXPECT_EQ("A^B", table.text(2, TypeColumn).toStdString());
    // Record 3 is outside the selection and keeps its type, though it is in the list of records
    // passed last.
    EXPECT_EQ("1", table.text(3, TypeColumn).toStdString());
    history.undo();
    EXPECT_EQ(before, cells(table));
    EXPECT_FALSE(history.canUndo());
}

TEST_F(CellEditsTest, FillDownReplaceAndFixOfOneValue) {
    // Record 1 differs from record 0 only in its institution, record 2 in institution, type and
    // modifier: one and three make four. The selection reaches the status column, but statuses are
    // neither copied nor counted.
    EXPECT_EQ(4, fillDown(table, {{0, 1, 2}, InstitutionColumn, ImportStatusColumn}));
    EXPECT_EQ("TARVIK MAIN", table.text(2, InstitutionColumn).toStdString());
    EXPECT_EQ("Failed - x", table.text(1, ImportStatusColumn).toStdString());

    // After the fill, records 0 to 2 hold TARVIK MAIN and become TARVIK NORTH. Only the part that
    // matched is replaced.
    EXPECT_EQ(3, replaceInCells(table, InstitutionColumn, QStringLiteral("main"), QStringLiteral("NORTH"),
                                Qt::CaseInsensitive));
    // Column -1 searches all columns but leaves the import status out, so the success of record 3
    // stays.
    EXPECT_EQ(0,
              replaceInCells(table, -1, QStringLiteral("success"), QStringLiteral("x"), Qt::CaseSensitive));
    // After the fill all four modifiers read RED TEAM. The imported record 3 is changed with the
    // others.
    EXPECT_EQ(4,
              replaceInCells(table, -1, QStringLiteral("TEAM"), QStringLiteral("SQUAD"), Qt::CaseSensitive));

    EXPECT_EQ(1, replaceValue(table, InstitutionColumn, QStringLiteral("tarvik est"),
                              QStringLiteral("TARVIK EAST")));
    // Three records hold this value, but the last argument is a filter that turns every record
    // down.
    EXPECT_EQ(0, replaceValue(table, InstitutionColumn, QStringLiteral("TARVIK NORTH"), QStringLiteral("X"),
                              [](int) { return false; }));
}

TEST(RecordRules, TypeSlotAndTravelAreOneRuleWithOneText) {
    // The result is the type itself, 1 to 4, or 0 for anything else. A blank before the digit is
    // enough for 0, with a text of its own so that the user can see why.
    EXPECT_EQ(2, typeSlot(QStringView(u"2")));
    EXPECT_EQ(0, typeSlot(QStringView(u" 2")));
    EXPECT_EQ(0, typeSlot(QByteArrayView("5")));
    EXPECT_EQ("", typeProblem(u"4").toStdString());
    EXPECT_EQ("must be 1, 2, 3 or 4", typeProblem(u"5").toStdString());
    EXPECT_EQ("must be 1, 2, 3 or 4 without blanks before it", typeProblem(u" 2").toStdString());
    EXPECT_EQ(kCaretProblem, travelProblem(u"A^B"));
    // Omega has no place in Windows-1252, while the accented E and the euro sign of the next check
    // do. An empty text means no problem.
    EXPECT_EQ(kNotWindows1252Problem, travelProblem(u"\u03A9MEGA"));
    EXPECT_EQ("", travelProblem(u"\u00C9MILE \u20AC").toStdString());
    // The import record refuses with the check's text, its column named.
    const ImportRecord record = buildImportRecord(
        {QStringLiteral("A^B"), QStringLiteral("I"), QStringLiteral("1"), QStringLiteral("M"), {}});
    // Carets separate the pieces of the record, so one inside a value would shift the pieces
    // behind it.
    EXPECT_EQ("PATIENT " + kCaretProblem, record.refusal);
}

TEST(ReasonCounts, RefusalsOfOneKindCountTogetherWithTheRecordsValuesInBrackets) {
    RecordTable table;
    table.load(readImportFile("SMITH,TARVIK MAIN,1,RED TEAM,,Failed - Patient SMITH not found\n"
                              "JONES,TARVIK MAIN,1,RED TEAM,,Failed - Patient JONES not found\n"
                              "ALDEN,TARVIK EAST,1,RED TEAM,,Failed - Institution TARVIK EAST not found\n"
                              "BO,TARVIK MAIN,1,RED TEAM,,Failed - Patient BO not found\n"
                              "X,TARVIK MAIN,1,RED TEAM,,success\n"
                              "Y,TARVIK MAIN,1,RED TEAM,,\n"));
    // SMITH and JONES are replaced by the name of their column, which makes their two refusals one
    // reason. BO stays as written and so counts alone. Records with success or an empty status are
    // not refusals, and the greatest count comes first.
    EXPECT_EQ((std::vector<ReasonCount>{{QStringLiteral("Failed - Patient [PATIENT] not found"), 2},
                                        {QStringLiteral("Failed - Institution [INSTITUTION] not found"), 1},
                                        {QStringLiteral("Failed - Patient BO not found"), 1}}),
              refusalCounts(table));
    const std::vector<CellProblem> problems = {
        {0, InstitutionColumn, QStringLiteral("not in the host's list")},
        {1, InstitutionColumn, QStringLiteral("not in the host's list")},
        {1, TypeColumn, QStringLiteral("must be 1, 2, 3 or 4")}};
    // The reason found in two cells precedes the one found in a single cell.
    EXPECT_EQ("INSTITUTION: not in the host's list: 2",
              reasonCountText(problemCounts(problems).front()).toStdString());
}

TEST(ValueSuggestions, TheNearestEntriesOfTheListTheValueWasCheckedAgainst) {
    const std::vector<QString> institutions = {
        QStringLiteral("TARVIK MAIN"), QStringLiteral("TARVIK NORTH CLINIC"), QStringLiteral("TARVIK EAST")};
    EXPECT_EQ((std::vector<QString>{QStringLiteral("TARVIK EAST")}),
              nearestEntries(QStringLiteral("tarvik est"), institutions));
    // MAST is one letter away from EAST and two from MAIN, so both are offered with the nearer one
    // first. Case does not matter, as the check above shows.
    EXPECT_EQ((std::vector<QString>{QStringLiteral("TARVIK EAST"), QStringLiteral("TARVIK MAIN")}),
              nearestEntries(QStringLiteral("TARVIK MAST"), institutions));
    // With nothing close enough the list is empty; no distant entry is offered.
    EXPECT_TRUE(nearestEntries(QStringLiteral("ELSEWHERE"), institutions).empty());

    RecordTable table;
    table.load(readImportFile(
        "A,TARVIK EST,1,RED TEAM,,\nB,TARVIK EST,2,RED TEM,,\nC,NOWHERE AT ALL,1,RED TEM,,\n"));
    HostLists lists;
    lists.institutions = institutions;
    // Index 0 holds the modifiers of type 1. Type 2 has no list here, so the RED TEM of record B
    // finds nothing to suggest.
    lists.modifiers[0] = {QStringLiteral("RED TEAM")};
    const std::vector<ValueSuggestion> suggestions =
        valueSuggestions(table, checkEntries(table, lists), lists);
    // Three values are unlisted, but NOWHERE AT ALL is near no institution and gets no suggestion.
    // The same wrong value in records A and B makes one suggestion for both.
    ASSERT_EQ(2u, suggestions.size());
    EXPECT_EQ("INSTITUTION \"TARVIK EST\" (2 records): did you mean TARVIK EAST?",
              suggestions[0].text().toStdString());
    // Type 2's positions are not type 1's teams: only record C's modifier is offered RED TEAM.
    EXPECT_EQ("TYPE MODIFIER \"RED TEM\" (1 record): did you mean RED TEAM?",
              suggestions[1].text().toStdString());
    // The suggestion keeps its type because the same modifier text under another type is checked
    // against another list.
    EXPECT_EQ(1, suggestions[1].typeSlot);
}

} // namespace
