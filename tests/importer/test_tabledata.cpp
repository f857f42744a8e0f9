// The table's cells however a row is held: compact beside the file's bytes, with a span per cell
// (a cell longer than 255 bytes, a changed cell, cells with no byte between them), or through a
// filled column; read back the same through edits, fills, sorts and a wider table.
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

namespace {

using Rows = std::vector<std::vector<QByteArray>>;

Rows cellsOf(const TableData& data) {
    Rows rows(static_cast<std::size_t>(data.rowCount));
    for (int row = 0; row < data.rowCount; ++row)
        for (int column = 0; column < data.columnCount; ++column)
            rows[static_cast<std::size_t>(row)].push_back(data.cell(row, column).toByteArray());
    return rows;
}

// Rows as wide as the widest and at least `columns` (the table's least width), given cells first.
Rows padded(Rows rows, std::size_t columns = RecordColumnCount) {
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    for (auto& row : rows)
        row.resize(columns);
    return rows;
}

const QByteArray kLong(300, 'L'); // longer than a compact row's cell can be

struct LayoutCase {
    const char* name;
    QByteArray file;
    Rows cells;
};

class TableLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TableLayouts, CellsReadBackThroughEditsFillsAndSorts) {
    const LayoutCase& c = GetParam();
    RecordTable table;
    table.load(readImportFile(c.file));
    Rows expected = padded(c.cells);
    ASSERT_EQ(cellsOf(table.data()), expected);

    table.setText(0, 1, QStringLiteral("edited"));
    expected[0][1] = "edited";
    table.fillColumn(3, QStringLiteral("filled"));
    for (auto& row : expected)
        row[3] = "filled";
    table.setText(1, 3, QStringLiteral("after"));
    expected[1][3] = "after";
    ASSERT_EQ(cellsOf(table.data()), expected);

    table.sortBy(0, Qt::DescendingOrder);
    Rows sorted = expected;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a[0] > b[0]; });
    EXPECT_EQ(cellsOf(table.data()), sorted);
    EXPECT_EQ(cellsOf(readImportFile(writeImportFile(table.data()))), sorted) << "saved as shown";

    // A wider file widens the table; this one's records then keep theirs and gain empty cells.
    RecordTable wide;
    wide.load(readImportFile("a,b,c,d,e,f,g,h\n"));
    wide.load(readImportFile(c.file));
    EXPECT_EQ(cellsOf(wide.data()), padded(c.cells, 8));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TableLayouts,
    ::testing::Values(LayoutCase{"EvenRows",
                                 "b,x,1,m\na,y,2,n\nc,z,3,o\n",
                                 {{"b", "x", "1", "m"}, {"a", "y", "2", "n"}, {"c", "z", "3", "o"}}},
                      LayoutCase{"QuotedFieldsMoveTogether",
                                 "\"b\"\"q\",\"x,y\",1\n\"a\",,2\n\"c\"junk,z,3\n",
                                 {{"b\"q", "x,y", "1"}, {"a", "", "2"}, {"c", "z", "3"}}},
                      LayoutCase{
                          "UnevenAndEmptyLines",
                          "b,x,1\n\na,y,2,extra,more,most,wider\nc\n",
                          {{"b", "x", "1"}, {}, {"a", "y", "2", "extra", "more", "most", "wider"}, {"c"}}},
                      LayoutCase{"CellLongerThanACompactRowHolds",
                                 "b,x,1\na," + kLong + ",2\nc,z,3\n",
                                 {{"b", "x", "1"}, {"a", kLong, "2"}, {"c", "z", "3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A producer other than the file reader may lay cells side by side in the pool, with no byte
// between them: such a row keeps a span per cell, and nothing of its neighbours is moved over.
TEST(TableDataBuilder, CellsWithoutRoomBetweenThemKeepTheirBytes) {
    TableData data;
    data.pool = "abcdefgh";
    data.addRow();
    data.addCell(0, 3); // "abc"
    data.addCell(3, 2); // "de", right behind it
    data.addCell(6, 2); // "gh", one byte apart
    data.addRow();
    data.addCell(0, 2); // "ab" again: cells of rows may share bytes
    data.layOut(RecordColumnCount);
    EXPECT_EQ(cellsOf(data), padded({{"abc", "de", "gh"}, {"ab"}}));
}

} // namespace

namespace {

// A row chosen twice, one with spans of its own (an edited cell): a change to one copy leaves the
// other as it was.
TEST(TableDataRows, ARowChosenTwiceChangesAloneInEachCopy) {
    for (const bool edited : {false, true}) {
        TableData data = readImportFile("a,b,c,d,e,f\ng,h,i,j,k,l\n");
        if (edited)
            data.setCell(0, 1, "B");
        TableData twice = data.withRows({0, 0, 1});
        twice.setCell(0, 0, "X");
        EXPECT_EQ(twice.cell(0, 0), "X") << edited;
        EXPECT_EQ(twice.cell(1, 0), "a") << edited;
        EXPECT_EQ(twice.cell(1, 1), edited ? "B" : "b") << edited;
        EXPECT_EQ(twice.cell(2, 0), "g") << edited;
    }
}

} // namespace
