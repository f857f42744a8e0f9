// Undo and redo of cell edits: the cells get back exactly their bytes, grouped changes are one
// step, a sort keeps steps with their records, and the import run's statuses end the history.
#include "EditHistory.h"
#include "ImportFile.h"
#include "Presets.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> cells(const RecordTable& table) {
    std::vector<std::string> all;
    for (int row = 0; row < table.rowCount(); ++row)
        for (int column = 0; column < table.columnCount(); ++column)
            all.push_back(table.bytes(row, column).toStdString());
    return all;
}

class EditHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Windows-1252 bytes, one of them undefined in the code page, a quoted cell and a
        // seventh column: undo must give back these bytes, not a re-encoding of them.
        table.load(readImportFile("\"B\xE9,\x81\",TARVIK MAIN,1,RED TEAM,01/15/2027,,x\n"
                                  "A,TARVIK EAST,4,SKIN CARE CLINIC,,Failed - no\n"));
        original = cells(table);
    }

    RecordTable table;
    EditHistory history{table};
    std::vector<std::string> original;
};

TEST_F(EditHistoryTest, UndoAfterAnEditRestoresTheBytesAndRedoTheEdit) {
    table.setText(0, PatientColumn, QStringLiteral("C"));
    const std::vector<std::string> edited = cells(table);
    ASSERT_TRUE(history.canUndo());
    history.undo();
    EXPECT_EQ(original, cells(table));
    EXPECT_FALSE(history.canUndo());
    ASSERT_TRUE(history.canRedo());
    history.redo();
    EXPECT_EQ(edited, cells(table));
}

TEST_F(EditHistoryTest, EachEditIsOneStepAndANewEditDropsWhatCouldBeRedone) {
    table.setText(0, TypeColumn, QStringLiteral("2"));
    table.setText(1, TypeColumn, QStringLiteral("3"));
    history.undo();
    EXPECT_EQ("2", table.bytes(0, TypeColumn).toStdString());
    EXPECT_EQ("4", table.bytes(1, TypeColumn).toStdString());
    table.setText(0, InstitutionColumn, QStringLiteral("TARVIK NORTH CLINIC"));
    EXPECT_FALSE(history.canRedo());
    history.undo();
    history.undo();
    EXPECT_EQ(original, cells(table));
}

TEST_F(EditHistoryTest, PresetValuesAppliedTogetherAreOneStep) {
    {
        const EditHistory::Group oneStep(history);
        presets::waittype(table, QStringLiteral("3"));
        presets::waitmod(table, QStringLiteral("CARDIOLOGY"));
        presets::inst(table, QStringLiteral("TARVIK RIVERSIDE"));
    }
    EXPECT_EQ("CARDIOLOGY", table.bytes(1, TypeModifierColumn).toStdString());
    history.undo();
    EXPECT_EQ(original, cells(table));
    EXPECT_FALSE(history.canUndo());
}

TEST_F(EditHistoryTest, StepsStayWithTheirRecordsWhenSorted) {
    table.setText(0, DesiredDateColumn, QStringLiteral("02/01/2027"));
    table.sortBy(PatientColumn, Qt::AscendingOrder); // "A" first: the edited record moves to row 1
    ASSERT_EQ("02/01/2027", table.bytes(1, DesiredDateColumn).toStdString());
    history.undo();
    EXPECT_EQ("01/15/2027", table.bytes(1, DesiredDateColumn).toStdString());
    EXPECT_EQ("", table.bytes(0, DesiredDateColumn).toStdString());
}

TEST_F(EditHistoryTest, AnImportStatusEndsTheHistoryBeforeIt) {
    table.setText(1, InstitutionColumn, QStringLiteral("TARVIK MAIN"));
    table.setText(1, ImportStatusColumn, QStringLiteral("success"));
    EXPECT_FALSE(history.canUndo());
    EXPECT_EQ("TARVIK MAIN", table.bytes(1, InstitutionColumn).toStdString());
    EXPECT_EQ("success", table.bytes(1, ImportStatusColumn).toStdString());
}

TEST_F(EditHistoryTest, ANewFileEndsTheHistory) {
    table.setText(0, PatientColumn, QStringLiteral("C"));
    table.load(readImportFile("X,Y,1,Z,,\n"));
    EXPECT_FALSE(history.canUndo());
    history.undo(); // nothing to undo: the new file stays as read
    EXPECT_EQ("X", table.bytes(0, PatientColumn).toStdString());
}

} // namespace
