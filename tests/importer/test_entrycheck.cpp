// Checking records against the host's lists: which cell is marked and why, per rule; the marks
// following edits, sorts and a new file.
#include "EntryCheck.h"
#include "EntryMarks.h"
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

HostLists lists() {
    HostLists lists;
    lists.institutions = {QStringLiteral("TARVIK MAIN"), QStringLiteral("TARVIK NORTH CLINIC")};
    // The index is the wait-list type less one: teams of type 1 at 0, up to the clinics of type 4
    // at 3. No entry stands in two lists, so a modifier under the wrong type is always found out.
    lists.modifiers[0] = {QStringLiteral("RED TEAM")};
    lists.modifiers[1] = {QStringLiteral("RED TEAM PHYSICIAN")};
    lists.modifiers[2] = {QStringLiteral("CARDIOLOGY")};
    lists.modifiers[3] = {QStringLiteral("SKIN CARE CLINIC"), QStringLiteral("CAF\u00C9 CLINIC")};
    return lists;
}

void load(RecordTable& table, const QByteArray& file) {
    table.load(readImportFile(file));
}

// "COLUMN: reason" of every problem, in order.
std::vector<std::string> texts(const std::vector<CellProblem>& problems) {
    std::vector<std::string> lines;
    // The record's row comes first, so a comparison of these lines also pins which record is
    // marked.
    for (const CellProblem& problem : problems)
        lines.push_back(std::to_string(problem.record) + " " + problemText(problem).toStdString());
    return lines;
}

// Keeps the order of the problems, so the cases also check that a record's cells are reported from
// left to right.
std::vector<int> columns(const std::vector<CellProblem>& problems) {
    std::vector<int> list;
    for (const CellProblem& problem : problems)
        list.push_back(problem.column);
    return list;
}

struct RecordCase {
    const char* name;
    QByteArray line; // one record of an import file
    std::vector<int> marked;
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as
// RecordCase. A failure then shows the case's name instead of its raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class EntryCheckRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(EntryCheckRecord, MarksExactlyTheCellsTheListsOrTheRecordsFormRefuse) {
    RecordTable table;
    load(table, GetParam().line);
    // The column numbers alone do not say why a cell was marked, so a failure prints the reasons
    // as well.
    EXPECT_EQ(GetParam().marked, columns(checkEntries(table, lists())))
        << ::testing::PrintToString(texts(checkEntries(table, lists())));
}

// Only a status of success exempts a record; one that failed before is checked again. An invalid
// type gives no list to look in, so its modifier is not judged. In JoinedRecords the Y falls on
// the status, column 5, and TARVIK MAIN on column 6. That one cell is marked although 7 and 8 are
// filled too, and empty cells past the status are no problem.
INSTANTIATE_TEST_SUITE_P(
    Rules, EntryCheckRecord,
    ::testing::Values(
        RecordCase{"Sound", "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,", {}},
        RecordCase{"SoundWithoutDate", "X,TARVIK MAIN,3,CARDIOLOGY,,", {}},
        RecordCase{"IsoDate", "X,TARVIK MAIN,3,CARDIOLOGY,2027-02-01,", {}},
        RecordCase{"FailedBeforeIsCheckedAgain",
                   "X,TARVIK EAST,3,CARDIOLOGY,,Failed - whatever",
                   {InstitutionColumn}},
        RecordCase{"UnknownInstitution", "X,TARVIK EAST,4,SKIN CARE CLINIC,01/20/2027,", {InstitutionColumn}},
        RecordCase{"EmptyInstitution", "X,,4,SKIN CARE CLINIC,,", {InstitutionColumn}},
        // The host finds list entries without regard to the case of ASCII letters, as M upper-cases.
        RecordCase{"InstitutionInOtherCase", "X,tarvik main,4,SKIN CARE CLINIC,,", {}},
        RecordCase{"ModifierInOtherCase", "X,TARVIK MAIN,4,Skin Care Clinic,,", {}},
        RecordCase{"AccentInOtherCase", "X,TARVIK MAIN,4,caf\xC3\xA9 clinic,,", {TypeModifierColumn}},
        RecordCase{"TypeFiveLeavesTheModifierUnchecked", "X,TARVIK MAIN,5,NOTHING,01/20/2027,", {TypeColumn}},
        RecordCase{"TypeWithABlank", "X,TARVIK MAIN, 2,RED TEAM PHYSICIAN,,", {TypeColumn}},
        RecordCase{"EmptyType", "X,TARVIK MAIN,,RED TEAM,,", {TypeColumn}},
        RecordCase{"ModifierOfAnotherType", "X,TARVIK MAIN,1,RED TEAM PHYSICIAN,,", {TypeModifierColumn}},
        RecordCase{"UnknownModifier", "X,TARVIK MAIN,1,PURPLE TEAM,01/20/2027,", {TypeModifierColumn}},
        RecordCase{"EmptyModifier", "X,TARVIK MAIN,2,,,", {TypeModifierColumn}},
        RecordCase{"NoSuchDay", "X,TARVIK MAIN,2,RED TEAM PHYSICIAN,13/45/2027,", {DesiredDateColumn}},
        RecordCase{"TwoDigitYear", "X,TARVIK MAIN,2,RED TEAM PHYSICIAN,1/5/27,", {DesiredDateColumn}},
        RecordCase{"CaretInPatient", "A^B,TARVIK MAIN,1,RED TEAM,,", {PatientColumn}},
        RecordCase{"CaretInDate", "X,TARVIK MAIN,1,RED TEAM,1/5/2027^,", {DesiredDateColumn}},
        RecordCase{"EveryCellAtOnce",
                   "A^B,NOWHERE,1,BLUE,31/31/2027,",
                   {PatientColumn, InstitutionColumn, TypeModifierColumn, DesiredDateColumn}},
        // A UTF-8 file: a character Windows-1252 holds is fine, one it cannot hold is marked.
        RecordCase{"Utf8ListedModifier", "\xC3\x89MILE,TARVIK MAIN,4,CAF\xC3\x89 CLINIC,,", {}},
        RecordCase{
            "Utf8OutsideWindows1252", "\xCE\xA9MEGA,TARVIK MAIN,4,SKIN CARE CLINIC,,", {PatientColumn}},
        RecordCase{"Imported", "X,NOWHERE,9,,13/45/2027,success", {}},
        // Two records on one line (their line end lost): the second one's fields come after the status.
        RecordCase{"JoinedRecords", "X,TARVIK MAIN,3,CARDIOLOGY,,Y,TARVIK MAIN,3,CARDIOLOGY,,", {6}},
        RecordCase{"EmptyFieldsPastTheStatus", "X,TARVIK MAIN,3,CARDIOLOGY,,,,", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EntryCheck, ReasonsNameTheColumnAndTheList) {
    RecordTable table;
    load(table, "X,TARVIK EAST,1,PURPLE TEAM,,\nX,TARVIK MAIN,7,,,\n");
    // Record 0 gives a line for each bad cell. Record 1 gives only one, because its empty modifier
    // is not looked at while the type 7 is wrong. The modifier's reason names the list that was
    // searched, here that of type 1.
    EXPECT_EQ((std::vector<std::string>{"0 INSTITUTION: not in the host's list of institutions",
                                        "0 TYPE MODIFIER: not in the host's list of teams (wait-list type 1)",
                                        "1 TYPE: must be 1, 2, 3 or 4"}),
              texts(checkEntries(table, lists())));
}

TEST(EntryCheck, CountsRecordsNotCells) {
    RecordTable table;
    load(table, "X,NOWHERE,7,,,\nX,TARVIK MAIN,1,RED TEAM,,\nX,TARVIK MAIN,7,,,\n");
    const std::vector<CellProblem> problems = checkEntries(table, lists());
    // Record 0 has two problems, its institution and its type, and record 2 has one. That makes
    // three cells in two records, and the sound record 1 counts in neither.
    EXPECT_EQ(3u, problems.size());
    EXPECT_EQ(2, recordsWithProblems(problems));
    EXPECT_EQ("Records with problems: 2 of 3", checkSummaryText(2, 3).toStdString());
}

class EntryMarksTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Record A is sound, B has an unknown institution and C an invalid type, so the tests
        // start with one mark on each of two records.
        load(table, "A,TARVIK MAIN,1,RED TEAM,,\nB,NOWHERE,1,RED TEAM,,\nC,TARVIK MAIN,5,,,\n");
        // Must follow the load, since a new file drops both the marks and the lists.
        marks.check(lists());
    }
    std::vector<std::string> marked() const { return texts(marks.problems()); }

    RecordTable table;
    // Built from the table and therefore declared after it: constructed later and destroyed
    // earlier.
    EntryMarks marks{table};
};

TEST_F(EntryMarksTest, AnEditChecksItsRecordAgainWithTheSameLists) {
    int changed = 0;
    // Counts only signals for record 1, so the check below also fails if one edit announces its
    // record twice.
    QObject::connect(&marks, &EntryMarks::recordMarksChanged, [&](int record) { changed += record == 1; });
    table.setText(1, InstitutionColumn, QStringLiteral("TARVIK NORTH CLINIC"));
    // The mark on record B is gone and that on C is still there, without another call of check.
    EXPECT_EQ((std::vector<std::string>{"2 TYPE: must be 1, 2, 3 or 4"}), marked());
    EXPECT_EQ(1, changed);
    // A TYPE changed to one whose list does not hold the modifier marks the modifier.
    table.setText(0, TypeColumn, QStringLiteral("2"));
    // RED TEAM is listed for type 1 only. The edit was to the type, but the mark belongs on the
    // modifier, since 2 is a valid type.
    ASSERT_NE(nullptr, marks.problemAt(0, TypeModifierColumn));
    EXPECT_EQ(nullptr, marks.problemAt(0, TypeColumn));
    // Record 0 has joined record 2, while record 1 was put right above.
    EXPECT_EQ(2, marks.recordsWithProblems());
}

TEST_F(EntryMarksTest, AnImportedRecordLosesItsMarks) {
    table.setText(1, ImportStatusColumn, QStringLiteral("success"));
    // The institution is still NOWHERE; the success status alone takes the mark away.
    EXPECT_EQ((std::vector<std::string>{"2 TYPE: must be 1, 2, 3 or 4"}), marked());
}

TEST_F(EntryMarksTest, MarksMoveWithTheirRecordsWhenSorted) {
    table.sortBy(PatientColumn, Qt::DescendingOrder); // C, B, A
    // C moves from row 2 to row 0 and takes its mark along, while B stays in the middle. Marks
    // tied to row numbers would now point at A.
    EXPECT_EQ((std::vector<std::string>{"0 TYPE: must be 1, 2, 3 or 4",
                                        "1 INSTITUTION: not in the host's list of institutions"}),
              marked());
    EXPECT_EQ("C", table.bytes(0, PatientColumn).toStdString());
}

TEST_F(EntryMarksTest, ANewFileDropsTheMarksAndTheLists) {
    int changed = 0;
    QObject::connect(&marks, &EntryMarks::marksChanged, [&] { ++changed; });
    // The new record has the same unknown institution as before, so marks left over or lists still
    // in use would show up below.
    load(table, "B,NOWHERE,1,RED TEAM,,\n");
    EXPECT_TRUE(marked().empty());
    EXPECT_FALSE(marks.isChecked());
    // Dropping everything is announced once for the whole file, not once per record.
    EXPECT_EQ(1, changed);
    table.setText(0, TypeColumn, QStringLiteral("9")); // no check since the file was opened
    // The type 9 would be marked if the old lists were still used. After a new file, edits are not
    // checked until check is called again.
    EXPECT_TRUE(marked().empty());
}

} // namespace
