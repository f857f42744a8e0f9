// Sorting the records, the pre-set values, the modified flag and the model over the table.
#include "ImportFile.h"
#include "Presets.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordTableModel.h"

#include <QPersistentModelIndex>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// A table whose column 0 holds texts and column 1 each record's line number, laid out cell by cell:
// a cell may hold bytes (a NUL) that no file the reader accepts holds.
void loadColumn(RecordTable& table, const Texts& texts) {
    // Cells go in row by row, one after another, all their bytes in one shared pool. A file read
    // through the importer could not carry the NUL cases, so the table data is built by hand and
    // then loaded the same way as a parsed file.
    TableData data;
    data.rowCount = static_cast<int>(texts.size());
    data.columnCount = RecordColumnCount;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (int column = 0; column < RecordColumnCount; ++column) {
            const QByteArray cell = column == 0   ? QByteArray::fromStdString(texts[i])
                                    : column == 1 ? QByteArray::number(qulonglong(i))
                                                  : QByteArray();
            // The offset is the pool's size before the cell's bytes are added, so the span must be
            // made ahead of the append below. For the texts b and a, the first record gets b at
            // offset 0, its line number 0 at offset 1 and empty cells at offset 2 with length 0;
            // the second record's a then also starts at offset 2.
            data.cells.push_back(CellSpan{static_cast<std::uint32_t>(data.pool.size()),
                                          static_cast<std::uint32_t>(cell.size())});
            data.pool += cell;
        }
    }
    table.load(std::move(data));
}

// Texts are compared as whole byte strings, length included, so A and A followed by a NUL count as
// different.
Texts column(const RecordTable& table, int column) {
    Texts texts;
    for (int row = 0; row < table.rowCount(); ++row)
        texts.push_back(table.bytes(row, column).toStdString());
    return texts;
}

// Reads as many columns as the table has at that moment. A table once widened by a seven-column
// file gives seven texts here, so expected lists of six suit only a table that was never widened.
Texts record(const RecordTable& table, int row) {
    Texts texts;
    for (int c = 0; c < table.columnCount(); ++c)
        texts.push_back(table.bytes(row, c).toStdString());
    return texts;
}

// The descending list is spelled out because it is not always the ascending one read backwards:
// records of equal value keep file order both ways. For 2, 2.0, 02, x, x the descending result is
// x, x, 2, 2.0, 02, where a plain reversal would end in 02, 2.0, 2.
struct SortCase {
    const char* name;
    Texts texts;
    Texts ascending;
    Texts descending;
};

// Lets a failed case show its name instead of a dump of the struct's bytes.
std::ostream& operator<<(std::ostream& out, const SortCase& row) {
    return out << row.name;
}

// Ascending order puts empty cells first, then numbers, then dates, then all other texts. A number
// may have a sign or a bare leading point, but no exponent or surrounding space. A date is
// month/day/year or year-month-day with two-digit parts, and must exist: 2/29/2028 is one,
// 2/30/2027 is a text. Texts compare by unsigned byte, so B comes before a, and E9 after z. Texts
// holding NULs need their length given, as a string built from the literal alone would end at the
// first NUL.
const SortCase sortCases[] = {
    {"ImportStatus",
     {"success", "", "Failed - x", "", "Failed - a"},
     {"", "", "Failed - a", "Failed - x", "success"},
     {"success", "Failed - x", "Failed - a", "", ""}},
    {"ByCharacterCode",
     {"b", "a", "B", "ab", "\xE9", "z"},
     {"B", "a", "ab", "b", "z", "\xE9"},
     {"\xE9", "z", "b", "ab", "a", "B"}},
    {"NumbersByValue",
     {"10", "9", "-1", "2.5", "+3", ".5", "007"},
     {"-1", ".5", "2.5", "+3", "007", "9", "10"},
     {"10", "9", "007", "+3", "2.5", ".5", "-1"}},
    {"DatesByValue",
     {"01/20/2027", "2027-01-15", "1/5/2027", "12/31/2026", "2/29/2028"},
     {"12/31/2026", "1/5/2027", "2027-01-15", "01/20/2027", "2/29/2028"},
     {"2/29/2028", "01/20/2027", "2027-01-15", "1/5/2027", "12/31/2026"}},
    {"EmptyNumbersDatesThenTexts",
     {"b", "10", "", "01/02/2027", "9", "A", "1/1/1999"},
     {"", "9", "10", "1/1/1999", "01/02/2027", "A", "b"},
     {"b", "A", "01/02/2027", "1/1/1999", "10", "9", ""}},
    {"NotQuiteNumbersOrDatesAreTexts",
     {"13/45/2027", "2/30/2027", " 5", "5 ", "1e3", "2027-1-5", "1.2.3", "4"},
     {"4", " 5", "1.2.3", "13/45/2027", "1e3", "2/30/2027", "2027-1-5", "5 "},
     {"5 ", "2027-1-5", "2/30/2027", "1e3", "13/45/2027", "1.2.3", " 5", "4"}},
    {"TextsAlikeInTheirFirstSixteenBytes",
     {"PATIENT123456,FIRSTB", "PATIENT123456,FIRST", "PATIENT123456,FIRSTA", "PATIENT123456,FIRST",
      "PATIENT123456,FIRSU", "PATIENT123456,FIR"},
     {"PATIENT123456,FIR", "PATIENT123456,FIRST", "PATIENT123456,FIRST", "PATIENT123456,FIRSTA",
      "PATIENT123456,FIRSTB", "PATIENT123456,FIRSU"},
     {"PATIENT123456,FIRSU", "PATIENT123456,FIRSTB", "PATIENT123456,FIRSTA", "PATIENT123456,FIRST",
      "PATIENT123456,FIRST", "PATIENT123456,FIR"}},
    {"ZeroBytesSortAfterTheShorterText",
     {std::string("A\0\0", 3), "A", std::string("A\0", 2), std::string("A\0B", 3), "AB"},
     {"A", std::string("A\0", 2), std::string("A\0\0", 3), std::string("A\0B", 3), "AB"},
     {"AB", std::string("A\0B", 3), std::string("A\0\0", 3), std::string("A\0", 2), "A"}},
    {"SignedZerosAreOneValue",
     {"0", "-0", "+0.0", "-1"},
     {"-1", "0", "-0", "+0.0"},
     {"0", "-0", "+0.0", "-1"}},
    {"EqualValuesKeepFileOrder",
     {"2", "2.0", "02", "x", "x"},
     {"2", "2.0", "02", "x", "x"},
     {"x", "x", "2", "2.0", "02"}},
};

class SortRecords : public ::testing::TestWithParam<SortCase> {};

// Column 1 starts out as the record's index in the case's texts. After a sort it leads back to the
// text the record was loaded with, which shows whether cells were moved without their record.
TEST_P(SortRecords, AscendingAndDescendingAreStable) {
    const SortCase& row = GetParam();
    RecordTable table;
    loadColumn(table, row.texts);
    table.sortBy(0, Qt::AscendingOrder);
    EXPECT_EQ(column(table, 0), row.ascending);
    // Whole records move: each line number still sits beside its text.
    for (int r = 0; r < table.rowCount(); ++r)
        EXPECT_EQ(row.texts[std::stoul(table.bytes(r, 1).toStdString())], table.bytes(r, 0).toStdString());

    // Descending: the reverse order, records of equal value still in file order.
    table.sortBy(1, Qt::AscendingOrder);
    // The sort by line number just above has put the records back in file order, so this sort
    // starts from the same arrangement as the first one did.
    table.sortBy(0, Qt::DescendingOrder);
    EXPECT_EQ(column(table, 0), row.descending);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, SortRecords, ::testing::ValuesIn(sortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SortByHeading, StartsAtImportStatusAscendingAndReversesOnSecondClick) {
    RecordTable table;
    EXPECT_EQ(table.sortColumn(), ImportStatusColumn);
    EXPECT_EQ(table.sortOrder(), Qt::AscendingOrder);
    loadColumn(table, {"b", "a", "c"});
    EXPECT_EQ(column(table, 0), (Texts{"b", "a", "c"})); // file order until sorted
    // The setting still names the import status column, so a click on column 0 counts as a new
    // column and starts ascending. Only a repeated click on the same heading turns the order
    // round.
    ASSERT_TRUE(table.sortByHeading(0));
    EXPECT_EQ(column(table, 0), (Texts{"a", "b", "c"}));
    ASSERT_TRUE(table.sortByHeading(0));
    EXPECT_EQ(table.sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(column(table, 0), (Texts{"c", "b", "a"}));
    ASSERT_TRUE(table.sortByHeading(0));
    EXPECT_EQ(table.sortOrder(), Qt::AscendingOrder);
    ASSERT_TRUE(table.sortByHeading(1));
    EXPECT_EQ(table.sortColumn(), 1);
    EXPECT_EQ(table.sortOrder(), Qt::AscendingOrder);
    // Sorting moves records without changing their contents, so it does not count as an edit.
    EXPECT_FALSE(table.isModified());
    // The next file is in file order, and its sort setting is the first one again.
    ASSERT_TRUE(table.sortByHeading(1));
    // Column 1 has been clicked twice by now and stands at descending, so this load has to reset
    // both the column and the order.
    loadColumn(table, {"b", "a"});
    EXPECT_EQ(table.sortColumn(), ImportStatusColumn);
    EXPECT_EQ(table.sortOrder(), Qt::AscendingOrder);
}

// A refused click returns false and leaves the sort setting as it was, so the heading never claims
// an order that the rows do not have.
TEST(SortByHeading, NeedsSortingOnAndTwoRecords) {
    RecordTable table;
    loadColumn(table, {"b", "a"});
    table.setSortingEnabled(false);
    EXPECT_FALSE(table.sortByHeading(0));
    EXPECT_EQ(column(table, 0), (Texts{"b", "a"}));
    EXPECT_EQ(table.sortColumn(), ImportStatusColumn);
    table.setSortingEnabled(true);
    loadColumn(table, {"b"});
    EXPECT_FALSE(table.sortByHeading(0));
    EXPECT_EQ(table.sortColumn(), ImportStatusColumn);
}

// The table starts with six columns and only grows. Records of a narrower file read as empty in
// the columns they lack, and clearing drops the records but not the added column.
TEST(RecordTableColumns, WiderFileAddsColumnsThatLaterFilesKeep) {
    RecordTable table;
    EXPECT_EQ(table.columnCount(), 6);
    table.load(readImportFile("1,2,3,4,5,6,7\n"));
    EXPECT_EQ(table.columnCount(), 7);
    table.load(readImportFile("a,b\nc,d\n"));
    EXPECT_EQ(table.columnCount(), 7);
    EXPECT_EQ(table.text(1, 1), "d");
    EXPECT_EQ(table.text(1, 6), "");
    table.clear();
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.columnCount(), 7);
}

struct PresetCase {
    const char* name;
    const char* institution;
    // "0" means that no type was chosen and leaves the column alone; for the institution and the
    // modifier the empty text does so.
    const char* type;
    const char* modifier;
    Texts first; // the records afterwards, columns 0 to 5
    Texts second;
    bool modified;
};

std::ostream& operator<<(std::ostream& out, const PresetCase& row) {
    return out << row.name;
}

// clang-format off
const PresetCase presetCases[] = {
    {"OnlyTheType",         "",      "3", "",         {"P", "I", "3", "M", "D", "success"},               {"Q", "J", "3", "N", "E", ""},               true},
    {"NothingChosen",       "",      "0", "",         {"P", "I", "T", "M", "D", "success"},               {"Q", "J", "U", "N", "E", ""},               false},
    {"AllThree",            "NORTH", "1", "RED TEAM", {"P", "NORTH", "1", "RED TEAM", "D", "success"}, {"Q", "NORTH", "1", "RED TEAM", "E", ""}, true},
    {"ModifierWithoutType", "",      "0", "X",        {"P", "I", "T", "X", "D", "success"},               {"Q", "J", "U", "X", "E", ""},               true},
};
// clang-format on

class Presets : public ::testing::TestWithParam<PresetCase> {};

// Each preset writes its own column independently of the others, so a modifier is written even
// with no type chosen. The loaded cells are already filled, which shows that presets overwrite,
// also in a record whose status is success. The desired date and the status stay as they were.
TEST_P(Presets, WriteIntoEveryRecord) {
    const PresetCase& row = GetParam();
    RecordTable table;
    table.load(readImportFile("P,I,T,M,D,success\nQ,J,U,N,E,\n"));
    presets::waittype(table, row.type);
    presets::waitmod(table, row.modifier);
    presets::inst(table, row.institution);
    EXPECT_EQ(record(table, 0), row.first);
    EXPECT_EQ(record(table, 1), row.second);
    EXPECT_EQ(table.isModified(), row.modified);
}

INSTANTIATE_TEST_SUITE_P(Choices, Presets, ::testing::ValuesIn(presetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The signal is counted to show that it comes when the flag flips, not on every edit or load.
TEST(RecordTableModified, EditsSetItLoadAndClearReset) {
    RecordTable table;
    int changes = 0;
    QObject::connect(&table, &RecordTable::modifiedChanged, [&changes] { ++changes; });
    table.load(readImportFile("a,b\n"));
    table.setText(0, 0, "a"); // same text: no change
    EXPECT_FALSE(table.isModified());
    table.setText(0, ImportStatusColumn, "success");
    EXPECT_TRUE(table.isModified());
    table.load(readImportFile("c,d\n"));
    EXPECT_FALSE(table.isModified());
    table.setText(0, 0, "x");
    table.clear();
    EXPECT_FALSE(table.isModified());
    // The four are the status edit, the second load, the edit to x and the clear. The first load
    // and the edit to the same text leave the flag false and send nothing.
    EXPECT_EQ(changes, 4);
}

TEST(RecordTableModel, HeadingsAreTheFixedTopRow) {
    RecordTable table;
    RecordTableModel model(table);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), ""); // no file, no headings
    table.load(readImportFile("a,b,c,d,e,f,g\n"));
    // The seventh column comes from the wide file and has no fixed name, so its heading is empty.
    const QStringList expected{"PATIENT",      "INSTITUTION",   "TYPE", "TYPE MODIFIER",
                               "DESIRED DATE", "IMPORT STATUS", ""};
    QStringList headings;
    for (int c = 0; c < model.columnCount(); ++c)
        headings << model.headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, expected);
    EXPECT_EQ(model.rowCount(), 1); // the headings are no row of the model
    EXPECT_EQ(model.data(model.index(0, 6)).toString(), "g");
    table.sortByHeading(0);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "PATIENT");
    // The file was read with a bare line feed; the writer ends the record with CR LF.
    EXPECT_EQ(writeImportFile(table.data()).toStdString(), "a,b,c,d,e,f,g\r\n"); // headings never saved
}

TEST(RecordTableModel, ImportStatusIsReadWholeInItsTooltip) {
    RecordTable table;
    RecordTableModel model(table);
    table.load(readImportFile("a,b,c,d,e,Failed - Patient not found in the host's patient file\na,b,c,d,e,\n"));
    EXPECT_EQ(model.data(model.index(0, ImportStatusColumn), Qt::ToolTipRole).toString(),
              "Failed - Patient not found in the host's patient file");
    // An invalid value, unlike an empty string, tells the view that there is no tip. The other
    // columns give none even when filled.
    EXPECT_FALSE(model.data(model.index(1, ImportStatusColumn), Qt::ToolTipRole).isValid()); // no empty tip
    EXPECT_FALSE(model.data(model.index(0, PatientColumn), Qt::ToolTipRole).isValid());
}

// Edits through the model and edits made straight on the table both have to reach the view, since
// presets and loads bypass the model.
TEST(RecordTableModel, ChangesReachTheViewAndPersistentIndexesFollowTheirRecord) {
    RecordTable table;
    RecordTableModel model(table);
    table.load(readImportFile("c,3\na,1\nb,2\n"));
    std::vector<std::pair<QModelIndex, QModelIndex>> changed;
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [&changed](const QModelIndex& from, const QModelIndex& to) { changed.emplace_back(from, to); });
    EXPECT_TRUE(model.setData(model.index(2, 1), "two"));
    EXPECT_EQ(table.text(2, 1), "two");
    table.setText(0, 1, "three");
    presets::inst(table, "NORTH");
    // One signal for each of the two edits and a single one for the preset, which covers column 1
    // from row 0 to row 2 instead of signalling per record. The plain indexes are compared here,
    // before the sort, because they do not follow a record that moves.
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].first, model.index(2, 1));
    EXPECT_EQ(changed[2].first, model.index(0, 1));
    EXPECT_EQ(changed[2].second, model.index(2, 1));

    // Record c is at row 0 in the file order c, a, b and ends at row 2 once sorted. A view's
    // selection and current cell rely on the model moving persistent indexes this way.
    const QPersistentModelIndex recordC = model.index(0, 0);
    table.sortBy(0, Qt::AscendingOrder);
    EXPECT_EQ(recordC.row(), 2);
    EXPECT_EQ(recordC.data().toString(), "c");
    // Connected only now, so the reset caused by the clear is the only one that can be counted.
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    table.clear();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
