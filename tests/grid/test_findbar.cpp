// The find bar over the records grid: any column, letter case ignored, next and previous with
// wrapping, and a found IMPORT STATUS cell shown without the cell cursor entering it.
#include "FindBar.h"
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "RecordsGrid.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class FindBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        table.load(readImportFile(
            "ALDEN,TARVIK MAIN,1,RED TEAM,,\n"
            "BRISK,TARVIK EAST,4,SKIN CARE CLINIC,,Failed - Institution TARVIK EAST not found\n"
            "CORVEN,TARVIK MAIN,1,red team,,\n"));
        grid.setModel(&model);
        grid.setCellFilter([](int, int column) { return column != ImportStatusColumn; });
    }
    // "row,column" where the search stopped.
    std::string at() const {
        const QModelIndex index = grid.selectionModel()->selectedIndexes().value(0, grid.currentIndex());
        return std::to_string(index.row()) + "," + std::to_string(index.column());
    }
    bool next(const char* text) {
        bar.edtFind->setText(QString::fromLatin1(text));
        return bar.findNext();
    }

    RecordTable table;
    RecordTableModel model{table};
    RecordsGrid grid;
    FindBar bar{grid};
};

TEST_F(FindBarTest, FindsInAnyColumnIgnoringCaseAndWraps) {
    EXPECT_TRUE(next("red team"));
    EXPECT_EQ("0,3", at());
    EXPECT_TRUE(bar.findNext());
    EXPECT_EQ("2,3", at());
    EXPECT_TRUE(bar.findNext()); // wraps to the top
    EXPECT_EQ("0,3", at());
    EXPECT_TRUE(bar.findPrevious()); // and back over the top
    EXPECT_EQ("2,3", at());
    EXPECT_EQ("Found in row 3, TYPE MODIFIER", bar.lblFound->text().toStdString());
}

TEST_F(FindBarTest, AStatusCellIsShownButNotEnteredAndTheSearchGoesOnPastIt) {
    EXPECT_TRUE(next("tarvik east"));
    EXPECT_EQ("1,1", at());
    EXPECT_TRUE(bar.findNext());
    EXPECT_EQ("1,5", at());
    EXPECT_EQ(1, grid.currentIndex().column()); // the cursor stays where it may be
    EXPECT_TRUE(bar.findNext());
    EXPECT_EQ("1,1", at());
}

TEST_F(FindBarTest, TextFoundNowhereSaysSo) {
    EXPECT_FALSE(next("PURPLE"));
    EXPECT_EQ("\"PURPLE\" not found", bar.lblFound->text().toStdString());
    EXPECT_FALSE(next(""));
    table.clear();
    EXPECT_FALSE(next("ALDEN"));
}

} // namespace
