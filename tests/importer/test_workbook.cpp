// Workbooks written by independent writers (tests/data/workbooks/make_workbooks.py: openpyxl and
// odfpy) read as the cells of the sample text file, and damaged, encrypted and bomb workbooks
// give a reason.
#include "FileKind.h"
#include "ImportDocument.h"
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "TableBuilder.h"
#include "WorkbookFile.h"
#include "WorkbookReader.h"
#include "ZipArchive.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// A file that can't be opened gives empty bytes rather than a failure, so a test that depends on
// the content has to check for that itself.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray workbook(const char* name) {
    return readBytes(QStringLiteral(TARVIK_SOURCE_DIR "/tests/data/workbooks/") + QLatin1String(name));
}

// Each row comes out as wide as the whole table, so an expected row must list its empty cells too.
// A null and an empty cell both become "".
Rows rowsOf(const TableData& data) {
    Rows rows;
    for (int row = 0; row < data.rowCount; ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < data.columnCount; ++column)
            cells.push_back(data.cell(row, column).toByteArray().toStdString());
        rows.push_back(cells);
    }
    return rows;
}

Rows sampleTextRows() {
    return rowsOf(
        readImportFile(readBytes(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"))));
}

class SampleWorkbooks : public ::testing::TestWithParam<const char*> {};

// Header row, number cells, date cells (either date system), text dates, rich text, a merged
// INSTITUTION, a formula's cached value: the same cells as the text file.
TEST_P(SampleWorkbooks, ReadAsTheSampleTextFileUnderTheirHeader) {
    // The bytes are checked before anything is read from them, so a missing sample shows up as
    // such and not as a reader's error.
    const QByteArray bytes = workbook(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(looksLikeWorkbook(bytes));
    // Character 7 is the first one after "sample." or "sample-": 'o' for sample.ods, 'x' for
    // sample.xlsx and '1' for sample-1904.xlsx. Only the ods sample has "Repeated" as its second
    // sheet.
    EXPECT_EQ(
        (std::vector<QString>{QStringLiteral("Wait list"),
                              GetParam()[7] == 'o' ? QStringLiteral("Repeated") : QStringLiteral("Notes")}),
        workbookSheetNames(bytes));
    QString error;
    const WorkbookSheet sheet = readWorkbookSheet(bytes, 0, &error);
    EXPECT_EQ("", error.toStdString());
    EXPECT_TRUE(sheet.hasHeader);
    // The expected rows come from reading the sample text file, so a change to that file has to be
    // made in all three workbooks as well.
    EXPECT_EQ(sampleTextRows(), rowsOf(sheet.data));
}

INSTANTIATE_TEST_SUITE_P(Writers, SampleWorkbooks,
                         ::testing::Values("sample.xlsx", "sample-1904.xlsx", "sample.ods"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so "sample-1904.xlsx" becomes "sample_1904_xlsx".
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(Workbook, ASecondSheetIsChosenByNameOrNumberAndHasNoHeaderWhenItNamesNoColumns) {
    const QByteArray bytes = workbook("sample.xlsx");
    const std::vector<QString> names = workbookSheetNames(bytes);
    // The result counts from 0, but a sheet number given as text counts from 1: "2" is index 1,
    // and "3" is past the end of two sheets. Names must match in case, so "notes" finds nothing.
    EXPECT_EQ(1, sheetIndexFor(names, QStringLiteral("Notes")));
    EXPECT_EQ(1, sheetIndexFor(names, QStringLiteral("2")));
    EXPECT_EQ(0, sheetIndexFor(names, QStringLiteral("Wait list")));
    EXPECT_EQ(-1, sheetIndexFor(names, QStringLiteral("3")));
    EXPECT_EQ(-1, sheetIndexFor(names, QStringLiteral("notes")));
    QString error;
    const TableData notes = readWorkbook(bytes, SheetChoice{QStringLiteral("Notes"), {}}, &error);
    EXPECT_EQ("", error.toStdString());
    // The sheet fills only two columns; the rest of each row is the padding up to six. Its first
    // row stays in the data, as it is not a header.
    EXPECT_EQ((Rows{{"Called", "NOT A RECORD", "", "", "", ""}, {"TRUE", "2.5", "", "", "", ""}}),
              rowsOf(notes));
    readWorkbook(bytes, SheetChoice{QStringLiteral("Elsewhere"), {}}, &error);
    EXPECT_EQ("The workbook has no sheet \"Elsewhere\"; its sheets are \"Wait list\", \"Notes\".",
              error.toStdString());
}

TEST(Workbook, TheClerksChoiceOfSheetIsAskedOnlyWithSeveralAndMayBeCancelled) {
    const QByteArray bytes = workbook("sample.ods");
    std::vector<QString> asked;
    // Makes a chooser that gives a fixed answer. The answer is copied into the inner lambda, which
    // outlives this call, while the names it was offered go to the test's own variable by
    // reference.
    const auto chooser = [&](std::optional<int> answer) {
        return [&asked, answer](const std::vector<QString>& names) {
            asked = names;
            return answer;
        };
    };
    QString error;
    bool cancelled = false;
    // The answer is an index from 0, so 1 picks the second sheet.
    const TableData repeated = readWorkbook(bytes, SheetChoice{{}, chooser(1)}, &error, &cancelled);
    EXPECT_EQ((std::vector<QString>{QStringLiteral("Wait list"), QStringLiteral("Repeated")}), asked);
    EXPECT_FALSE(cancelled);
    // Repeated cells with a value where they stand, three times over, and an empty run between.
    const std::vector<std::string> row = {"SAME", "SAME", "", "", "7", ""};
    EXPECT_EQ((Rows{row, row, row}), rowsOf(repeated));

    // A cancelled choice is told by the flag alone: the error stays empty, so a caller that looks
    // only at the error would take this for a sheet without rows.
    readWorkbook(bytes, SheetChoice{{}, chooser(std::nullopt)}, &error, &cancelled);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ("", error.toStdString());
}

// A zip archive whose entries carry the encryption flag, as a password-protected zip does.
QByteArray withEncryptionFlag(QByteArray bytes) {
    // Every entry has its flags twice: at offset 6 of its local header and at offset 8 of its
    // central directory header. The fourth byte of the signature tells which one was found. Bit 0
    // is set in both, so the two agree; the data itself is left unencrypted.
    for (const QByteArray& header : {QByteArray("PK\x03\x04"), QByteArray("PK\x01\x02")}) {
        const int flagOffset = header[3] == '\x04' ? 6 : 8;
        for (qsizetype at = bytes.indexOf(header); at >= 0; at = bytes.indexOf(header, at + 4))
            bytes[at + flagOffset] = char(bytes[at + flagOffset] | 1);
    }
    return bytes;
}

struct BadCase {
    const char* name;
    QByteArray bytes;
    const char* reason; // the start of the reason
};

class BadWorkbooks : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadWorkbooks, GiveAReasonAndNoRows) {
    const BadCase& c = GetParam();
    RecordTable table;
    QString error;
    bool cancelled = false;
    // The sheet choice is empty and has no chooser, so nothing can be cancelled here and every
    // failure has to come back as a reason.
    const TableData data = readWorkbook(c.bytes, SheetChoice{}, &error, &cancelled);
    EXPECT_EQ(0, data.rowCount);
    EXPECT_FALSE(cancelled);
    EXPECT_TRUE(error.startsWith(QLatin1String(c.reason))) << error.toStdString();
}

// Keeps the given share from the front, rounded down to whole bytes: 0.97 of 10001 bytes is 9700.
// A zip archive's directory and end record stand at its end, so any cut damages at least the end
// record.
QByteArray cut(const char* name, double share) {
    const QByteArray bytes = workbook(name);
    return bytes.left(qsizetype(double(bytes.size()) * share));
}

// The sheet's part with a byte of its compressed data changed: the archive's checksum fails.
QByteArray flipped(const char* name) {
    QByteArray bytes = workbook(name);
    // The first match is the name in the entry's local header, ahead of the one in the central
    // directory. The name is 24 bytes long, so offset 60 lies 36 bytes behind it. XOR with a value
    // other than zero is certain to change the byte.
    const qsizetype sheet = bytes.indexOf("xl/worksheets/sheet1.xml");
    bytes[sheet + 60] = char(bytes[sheet + 60] ^ 0x55);
    return bytes;
}

// The bytes are built when the cases are registered, not when each test runs. "ChangedSheetData"
// accepts any reason that begins with "The workbook", so it does not pin down which check finds
// the change.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWorkbooks,
    ::testing::Values(BadCase{"CutInHalf", cut("sample.xlsx", 0.5), "The workbook is damaged"},
                      BadCase{"CutNearTheEnd", cut("sample.ods", 0.97), "The workbook is damaged"},
                      BadCase{"SignatureOnly", QByteArray("PK\x03\x04", 4), "The workbook is damaged"},
                      BadCase{"ChangedSheetData", flipped("sample.xlsx"), "The workbook"},
                      BadCase{"Encrypted", withEncryptionFlag(workbook("sample.xlsx")),
                              "The workbook is encrypted"},
                      BadCase{"Bomb", workbook("bomb.xlsx"),
                              "The workbook's part xl/worksheets/sheet1.xml unpacks to more than"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Workbook, AnOfficeFileWithAnEncryptedPackageIsNamedAsPasswordProtected) {
    // These eight bytes are the signature of an OLE compound file, the container Office puts
    // around an encrypted document. Names inside it are UTF-16 with the low byte first, hence the
    // zero after each letter.
    QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    for (const char c : std::string("EncryptedPackage"))
        bytes.append(c).append('\0');
    EXPECT_EQ("The file looks like a password-protected Office file (save it without a password and open it "
              "again), not a text import file.",
              whyNotText(bytes).toStdString());
}

// Header names match in any case and with blanks around them: " type " goes to column 2 and
// "patient" to column 0. "Notes" is no record column, so it follows the six known ones as column
// 6. The header row itself is taken out, which leaves one row.
TEST(Workbook, AHeaderPutsTheColumnsItNamesInTheirPlaceAndTheOthersAfter) {
    TableBuilder builder(1000);
    const std::vector<std::vector<const char*>> sheet = {
        {"Notes", " type ", "patient", "Desired date"},
        {"call first", "1", "ALDEN,MARA", "01/15/2027"},
    };
    for (int row = 0; row < int(sheet.size()); ++row)
        for (int column = 0; column < int(sheet[std::size_t(row)].size()); ++column)
            ASSERT_TRUE(builder.setCell(row, column, sheet[std::size_t(row)][std::size_t(column)]));
    TableData data = builder.take();
    ASSERT_TRUE(takeHeaderRow(data));
    EXPECT_EQ((Rows{{"ALDEN,MARA", "", "1", "", "01/15/2027", "", "call first"}}), rowsOf(data));
}

// "PATIENT" alone is a column's name, but one match is not enough for a header: the row stays in
// the data as a record.
TEST(Workbook, ARowNamingOneColumnIsARecord) {
    TableBuilder builder(1000);
    ASSERT_TRUE(builder.setCell(0, 0, "PATIENT"));
    ASSERT_TRUE(builder.setCell(0, 1, "TARVIK MAIN"));
    TableData data = builder.take();
    EXPECT_FALSE(takeHeaderRow(data));
    EXPECT_EQ(1, data.rowCount);
}

// The bound counts the full rectangle of rows and columns, not the cells that were set: one cell
// at row 15, column 5 already counts as 16 × 6 = 96. Row 16 would make it 102, and column 100
// would need 101 cells in a single row. A refused cell leaves the row count as it was.
TEST(Workbook, TheCellBoundHoldsForRepeatedRows) {
    TableBuilder builder(100);
    EXPECT_TRUE(builder.setCell(15, 5, "x"));  // 16 rows of six
    EXPECT_FALSE(builder.setCell(16, 5, "x")); // 17 rows of six are past 100 cells
    EXPECT_FALSE(builder.setCell(0, 100, "x"));
    EXPECT_EQ(16, builder.rowCount());
}

// The document reads a workbook by what it is, never writes it, and saves its records beside it.
TEST(Workbook, ADocumentOpensAWorkbookAndSavesItsStatusesBesideItOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Wait list.xlsx"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(workbook("sample.xlsx"));
    // Closing writes out what is still buffered; the document would otherwise open a file that may
    // be incomplete.
    file.close();
    RecordTable table;
    ImportDocument document(table);
    // Naming the sheet beforehand lets the open go through without a chooser, although the
    // workbook has two sheets.
    document.setSheetChoice({QStringLiteral("Wait list"), {}});
    const Result<void> opened = document.open(path, ImportDocument::Access::Edit);
    ASSERT_TRUE(opened.ok()) << opened.reason();
    EXPECT_EQ(10, table.rowCount());
    EXPECT_EQ("TARVIK MAIN", table.text(3, InstitutionColumn).toStdString());
    EXPECT_TRUE(isWorkbookFile(path));
    EXPECT_FALSE(isWorkbookFile(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv")));
    const QString beside = importFileBeside(path);
    EXPECT_EQ(dir.filePath(QStringLiteral("Wait list.import.csv")), beside);

    table.setText(0, ImportStatusColumn, QStringLiteral("success"));
    // Without a path, save aims at the file that was opened. For a workbook that is refused, and
    // the reason names the import file to use instead.
    const Result<void> overWorkbook = document.save();
    EXPECT_FALSE(overWorkbook.ok());
    EXPECT_EQ("The workbook is left as it is: save its records and statuses to an import file (Wait list.import.csv).",
              overWorkbook.reason());
    // The changed status reaches the import file, while the workbook still has to equal the sample
    // byte for byte. Reading the new file into a second table shows that the status set above was
    // saved along with the records.
    ASSERT_TRUE(document.save(beside).ok());
    EXPECT_EQ(workbook("sample.xlsx"), readBytes(path));
    RecordTable again;
    ASSERT_TRUE(openImportFile(beside, again));
    EXPECT_EQ(rowsOf(table.data()), rowsOf(again.data()));

    // A cancelled sheet choice fails the open with no reason; the table stays as it was.
    document.close();
    // The name is empty, so the chooser is asked, and its empty answer stands for a cancel.
    document.setSheetChoice({{}, [](const std::vector<QString>&) { return std::optional<int>(); }});
    const Result<void> cancelled = document.open(path, ImportDocument::Access::ReadOnly);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_EQ("", cancelled.reason());
}

} // namespace
