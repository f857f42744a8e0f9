/*
 * Checks how one row of import cells becomes the caret-separated record for the host, and how the
 * host's reply lines become a verdict with its status text. Rows go through two builders:
 * buildImportRecord works on the QString cells and names the column it refuses, while
 * asciiImportRecord works on UTF-8 bytes and gives nothing when it does not build the record.
 * Holding both against the same table keeps them from drifting apart. The remaining tests carry a
 * refusal's status through a saved file and back, and check the log line of an imported record.
 */
#include "ImportFile.h"
#include "ImportRecord.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// The expected string holds host bytes, not UTF-8: in the last row of the table Ü is the single
// byte \xDC and the euro sign is \x80.
struct RecordCase {
    const char* name;
    ImportRecordCells cells;
    const char* expected;
};

// Patient and institution are fixed, so rows differ only in the three cells that decide the
// layout. The arguments are read as UTF-8, which lets a row hold characters beyond ASCII.
ImportRecordCells cells(const char* type, const char* modifier, const char* date) {
    return {QStringLiteral("DOE,JANE"), QStringLiteral("MAIN"), QString::fromUtf8(type),
            QString::fromUtf8(modifier), QString::fromUtf8(date)};
}

// The record straight from the cells' bytes (as a UTF-8 file holds them), and whether every cell
// is ASCII, which is when that path builds it.
struct FromBytes {
    std::optional<ImportRecord> record;
    bool ascii;
};
FromBytes fromBytes(const ImportRecordCells& cells) {
    const QByteArray bytes[] = {cells.patient.toUtf8(), cells.institution.toUtf8(), cells.type.toUtf8(),
                                cells.modifier.toUtf8(), cells.desiredDate.toUtf8()};
    const bool ascii = std::all_of(std::begin(bytes), std::end(bytes), [](const QByteArray& b) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as less than 0x80;
        // the cast makes it 195.
        return std::all_of(b.begin(), b.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    });
    return {asciiImportRecord({bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]}), ascii};
}

class ImportRecordTable : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ImportRecordTable, BuildsTheRecord) {
    const RecordCase& row = GetParam();
    const ImportRecord record = buildImportRecord(row.cells);
    ASSERT_TRUE(record.sendable()) << record.refusal.toStdString();
    EXPECT_EQ(record.bytes, row.expected);
    EXPECT_EQ(importRecordText(row.cells), fromHostText(row.expected));
    // Just a type of exactly one character from 1 to 4 gives the long layout, whose date is piece
    // 11 and which therefore has ten carets. Types such as " 2" or "TEAM" fail this test and give
    // four pieces.
    const bool elevenPieces = row.cells.type.size() == 1 && row.cells.type[0] >= QLatin1Char('1') &&
                              row.cells.type[0] <= QLatin1Char('4');
    if (elevenPieces) {
        EXPECT_EQ(std::count(record.bytes.begin(), record.bytes.end(), '^'), 10);
    }
    const FromBytes direct = fromBytes(row.cells);
    // Holds in both directions: an ASCII row must be built from its bytes, and a row with any
    // other character must be left alone, even though buildImportRecord can send it.
    ASSERT_EQ(direct.record.has_value(), direct.ascii);
    if (direct.record) {
        EXPECT_EQ(direct.record->bytes, row.expected);
    }
}

// For types 1 to 4 the modifier goes into piece 5 plus the type: RED of type 1 is piece 6, SKIN of
// type 4 is piece 9. For other types the modifier is dropped and the date is joined directly to
// the type in piece 4, so type 0 with 01/15/2027 reads 001/15/2027. A caret in a dropped modifier
// does no harm, as type 7 with A^B shows.
INSTANTIATE_TEST_SUITE_P(
    Types, ImportRecordTable,
    ::testing::Values(
        RecordCase{"Type1Full", cells("1", "RED", "01/15/2027"), "DOE,JANE^^MAIN^1^^RED^^^^^01/15/2027"},
        RecordCase{"Type1Bare", cells("1", "", ""), "DOE,JANE^^MAIN^1^^^^^^^"},
        RecordCase{"Type2Full", cells("2", "NURSE", "03/10/2027"), "DOE,JANE^^MAIN^2^^^NURSE^^^^03/10/2027"},
        RecordCase{"Type2NoDate", cells("2", "NURSE", ""), "DOE,JANE^^MAIN^2^^^NURSE^^^^"},
        RecordCase{"Type2NoModifier", cells("2", "", "03/10/2027"), "DOE,JANE^^MAIN^2^^^^^^^03/10/2027"},
        RecordCase{"Type3Full", cells("3", "CARDIO", "2027-01-01"),
                   "DOE,JANE^^MAIN^3^^^^CARDIO^^^2027-01-01"},
        RecordCase{"Type3Bare", cells("3", "", ""), "DOE,JANE^^MAIN^3^^^^^^^"},
        RecordCase{"Type4Full", cells("4", "SKIN", "02/01/2027"), "DOE,JANE^^MAIN^4^^^^^SKIN^^02/01/2027"},
        RecordCase{"Type4NoDate", cells("4", "SKIN", ""), "DOE,JANE^^MAIN^4^^^^^SKIN^^"},
        RecordCase{"EmptyTypeWithDate", cells("", "RED", "01/15/2027"), "DOE,JANE^^MAIN^01/15/2027"},
        RecordCase{"TypeZero", cells("0", "RED", "01/15/2027"), "DOE,JANE^^MAIN^001/15/2027"},
        RecordCase{"TypeFive", cells("5", "RED", ""), "DOE,JANE^^MAIN^5"},
        RecordCase{"BlankBeforeDigit", cells(" 2", "NURSE", "x"), "DOE,JANE^^MAIN^ 2x"},
        RecordCase{"QuestionMarkIsSendable", cells("1", "WHO?", ""), "DOE,JANE^^MAIN^1^^WHO?^^^^^"},
        RecordCase{"TextType", cells("TEAM", "RED", "d"), "DOE,JANE^^MAIN^TEAMd"},
        RecordCase{"ModifierOfOtherTypeNotChecked", cells("7", "A^B", ""), "DOE,JANE^^MAIN^7"},
        RecordCase{"CellsUntrimmedAnd1252", cells("1", " Ünal €", " d "),
                   "DOE,JANE^^MAIN^1^^ \xDCnal \x80^^^^^ d "}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnsendableCase {
    const char* name;
    ImportRecordCells cells;
    const char* column;
};

class UnsendableRecords : public ::testing::TestWithParam<UnsendableCase> {};

TEST_P(UnsendableRecords, NamesTheColumn) {
    const UnsendableCase& row = GetParam();
    const ImportRecord record = buildImportRecord(row.cells);
    EXPECT_FALSE(record.sendable());
    EXPECT_TRUE(record.bytes.empty());
    EXPECT_TRUE(record.refusal.startsWith(QLatin1String(row.column) + QLatin1Char(' ')))
        << record.refusal.toStdString();
    // The byte path has no refusal text to give, so an empty optional stands both for a caret and
    // for a character beyond ASCII.
    EXPECT_FALSE(fromBytes(row.cells).record.has_value()) << "left to the check that names the column";
    // A record refused before sending gets the same kind and the same "Failed - " prefix as one
    // the host refuses.
    const ImportVerdict verdict = unsendableVerdict(record);
    EXPECT_EQ(verdict.kind, ImportVerdict::Refused);
    EXPECT_EQ(verdict.status(), QStringLiteral("Failed - ") + record.refusal);
}

ImportRecordCells withPatient(const char* patient) {
    ImportRecordCells c = cells("1", "RED", "");
    c.patient = QString::fromUtf8(patient);
    return c;
}

// A cell is refused for a caret or for a character that Windows-1252 lacks. The row with "?Ω"
// makes sure that a genuine question mark, which is sendable, does not hide the character beside
// it that cannot be converted.
INSTANTIATE_TEST_SUITE_P(
    Cells, UnsendableRecords,
    ::testing::Values(UnsendableCase{"CaretInPatient", withPatient("DOE^JANE"), "PATIENT"},
                      UnsendableCase{"CaretInModifier", cells("3", "A^B", ""), "TYPE MODIFIER"},
                      UnsendableCase{"CaretInDate", cells("", "", "^"), "DESIRED DATE"},
                      UnsendableCase{"CaretAloneAsType", cells("^", "", ""), "TYPE"},
                      UnsendableCase{"GreekInPatient", withPatient("Ωmega"), "PATIENT"},
                      UnsendableCase{"GreekBesideQuestionMark", withPatient("?Ω"), "PATIENT"},
                      UnsendableCase{"EmojiInModifier", cells("4", "CLINIC \xF0\x9F\x98\x80", ""),
                                     "TYPE MODIFIER"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReplyCase {
    const char* name;
    std::vector<std::string> lines;
    ImportVerdict::Kind kind;
    const char* status; // for a verdict
};

// A reason's control characters are shown as escapes; the bytes that Windows-1252 leaves
// undefined read as C1 controls.
class ImportReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ImportReplies, ReadsLineZero) {
    const ReplyCase& row = GetParam();
    const ImportVerdict verdict = readImportReply(row.lines);
    EXPECT_EQ(verdict.kind, row.kind);
    // Without a verdict there is no status to compare, so the empty strings in those rows are not
    // looked at.
    if (row.kind != ImportVerdict::NoVerdict) {
        EXPECT_EQ(verdict.status().toStdString(), row.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ImportReplies,
    ::testing::Values(
        ReplyCase{"OneAlone", {"1"}, ImportVerdict::Imported, "success"},
        ReplyCase{"OneWithMore", {"1^stored", "x"}, ImportVerdict::Imported, "success"},
        ReplyCase{"MinusOneAlone", {"-1"}, ImportVerdict::Refused, "Failed - "},
        ReplyCase{"MinusOneWithReason",
                  {"-1^Patient X not found^extra"},
                  ImportVerdict::Refused,
                  "Failed - Patient X not found"},
        ReplyCase{"ReasonIn1252",
                  {"-1^Br\xFC"
                   "ck \x80"},
                  ImportVerdict::Refused,
                  "Failed - Br\xC3\xBC"
                  "ck \xE2\x82\xAC"},
        ReplyCase{"ControlsInReason",
                  {"-1^No\x1B[31m red\rnext\tx\x7F"},
                  ImportVerdict::Refused,
                  "Failed - No\\x1B[31m red\\x0Dnext\\x09x\\x7F"},
        ReplyCase{"UndefinedByteInReason",
                  {"-1^A\x81"
                   "B \x9B"},
                  ImportVerdict::Refused,
                  "Failed - A\\x81B \xE2\x80\xBA"},
        ReplyCase{"BackslashInReasonStays", {"-1^C:\\x41"}, ImportVerdict::Refused, "Failed - C:\\x41"},
        ReplyCase{"OnlyLineZeroCounts", {"0", "1"}, ImportVerdict::NoVerdict, ""},
        ReplyCase{"OtherPiece", {"2^x"}, ImportVerdict::NoVerdict, ""},
        ReplyCase{"BlankBeforeOne", {" 1"}, ImportVerdict::NoVerdict, ""},
        ReplyCase{"EmptyLine", {""}, ImportVerdict::NoVerdict, ""},
        ReplyCase{"NoLines", {}, ImportVerdict::NoVerdict, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The escaped status is what a saved file holds and gives back: a raw CR LF would end the record
// in the middle of the cell, and an escape sequence would reach whatever shows the file.
TEST(ImportReplies, EscapedReasonRoundTripsThroughASavedFile) {
    const QString status = readImportReply({"-1^No\x1B[31mRED\r\nnext\x07"}).status();
    EXPECT_EQ(status.toStdString(), "Failed - No\\x1B[31mRED\\x0D\\x0Anext\\x07");
    RecordTable table;
    table.load(readImportFile("ALDEN,MAIN,1,,,\r\n"));
    table.setText(0, ImportStatusColumn, status);
    const QByteArray saved = writeImportFile(table.data());
    // The file stays one record on one line: the CR and LF of the reason are now the visible
    // characters \x0D and \x0A, and the only real line end is the one that closes the record.
    EXPECT_EQ(saved.toStdString(), "ALDEN,MAIN,1,\"\",\"\",Failed - No\\x1B[31mRED\\x0D\\x0Anext\\x07\r\n");
    RecordTable again;
    again.load(readImportFile(saved));
    EXPECT_EQ(again.text(0, ImportStatusColumn).toStdString(), status.toStdString());
}

TEST(ImportedLogLine, FiveBlanksBetweenCells) {
    // The line takes patient, institution, type and modifier; the date "x" must not appear in it.
    EXPECT_EQ(importedLogLine(cells("3", "CARDIO", "x")).toStdString(),
              "DOE,JANE     MAIN     3     CARDIO imported successfully");
}

} // namespace
