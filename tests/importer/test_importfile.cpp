// The import file as cells: reading every format variant, writing, the round trip and Python's
// csv module reading what the writer wrote.
#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <csignal>
#include <thread>

#include <string>
#include <vector>

namespace {

using Cells = std::vector<std::vector<std::string>>;

// Most cases leave out the last two fields: a short line still gives a table six columns wide, and
// bytes that are plain ASCII are reported as Windows1252. A case gives its own width only when a
// line has more than six fields.
struct ReadCase {
    const char* name;
    std::string bytes;
    Cells cells; // rows as read; missing trailing cells are empty
    int columns = 6;
    FileEncoding encoding = FileEncoding::Windows1252;
};

// googletest prints the parameter of a failing case through this operator, so a failure shows the
// case's name. It is found through the type's namespace and has to stay beside ReadCase.
std::ostream& operator<<(std::ostream& out, const ReadCase& row) {
    return out << row.name;
}

// Every row of data padded to its column count, as bytes.
Cells cellsOf(const TableData& data) {
    Cells cells;
    for (int row = 0; row < data.rowCount; ++row) {
        cells.emplace_back();
        // The bytes are taken as the table holds them, without decoding, so a wrong encoding shows
        // up as a difference instead of being hidden by a conversion.
        for (int column = 0; column < data.columnCount; ++column)
            cells.back().push_back(data.cell(row, column).toByteArray().toStdString());
    }
    return cells;
}

// Works on its own copy, so the case stays as written. The resize adds empty cells but would also
// cut a longer row, so a case's columns must cover its longest row. The single row {} of an empty
// file becomes six empty cells.
Cells padded(Cells cells, int columns) {
    for (auto& row : cells)
        row.resize(static_cast<std::size_t>(columns));
    return cells;
}

// The bytes 0x80 to 0xFF without the five that Windows-1252 leaves undefined: 128 - 5 = 123 bytes.
// The first, 0x80, cannot begin a UTF-8 character, so the text cannot be taken for UTF-8.
std::string allHighBytes() {
    std::string bytes;
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
            bytes.push_back(static_cast<char>(byte));
    return bytes;
}

// Rules that are easy to break: in "a#b#c,d" and "e#f#g,h" the # occurs twice on both lines and
// the comma once, so # separates and the comma stays in the cell; at one comma and one semicolon
// per line the comma wins. In "a,b\rc,d\re,f\n" two lone carriage returns outnumber one line feed
// and end lines, while elsewhere a lone one is dropped. An empty file gives one empty record, not
// none.
const ReadCase readCases[] = {
    {"OneLine", "a,b,c,d,e,f", {{"a", "b", "c", "d", "e", "f"}}},
    {"EmptyFile", "", {{}}},
    {"LastLineWithoutLineBreak", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
    {"FinalLineBreakAddsNoRecord", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
    {"LineFeedAlone", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"LoneCarriageReturnDropped", "a\rb,c\r\nd,e\r\r\n", {{"ab", "c"}, {"d", "e"}}},
    // Lines ending in CR alone ("CSV (Macintosh)"): its lone CRs end its lines.
    {"LinesEndingInCarriageReturnAlone", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
    {"MostLinesEndingInCarriageReturnAlone", "a,b\rc,d\re,f\n", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
    {"StrayCarriageReturnBeforeEachCrLf", "a,b\r\r\nc,d\r\r\n", {{"a", "b"}, {"c", "d"}}},
    {"EmptyLineIsEmptyRecord", "a,b\n\nc,d\n", {{"a", "b"}, {}, {"c", "d"}}},
    {"OnlyALineBreak", "\n", {{}}},
    {"TwoSemicolonsPerLine", "a;b;c\nd;e;f\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
    {"CommaAndSemicolonCommaWins", "a,b;c\nd,e;f\n", {{"a", "b;c"}, {"d", "e;f"}}},
    {"HighestAgreedCountWins", "a#b#c,d\ne#f#g,h\n", {{"a", "b", "c,d"}, {"e", "f", "g,h"}}},
    {"TabDelimited", "a\tb,c\nd\te\n", {{"a", "b,c"}, {"d", "e"}}},
    {"PipeDelimited", "a|b|c\nd|e|f\n", {{"a", "b", "c"}, {"d", "e", "f"}}},
    {"RunsOfDelimitersNotLone", "a;;b,c\nd;;e,f\n", {{"a;;b", "c"}, {"d;;e", "f"}}},
    {"PlainCountsWhenNoLoneAgree", "a;;b\nc;;d\n", {{"a", "", "b"}, {"c", "", "d"}}},
    {"OneLineFileHighestCount", "a;b;c,d", {{"a", "b", "c,d"}}},
    {"UnequalLinesHighestInEither", "a,b\nc;d;e\n", {{"a,b"}, {"c", "d", "e"}}},
    {"NoCandidateOneFieldPerLine", "abc def\nghi\n", {{"abc def"}, {"ghi"}}},
    {"TrailingDelimiterEmptyLastField", "a,b,\n", {{"a", "b", ""}}},
    {"QuotedComma", "\"SMITH,JOHN\",MAIN\n", {{"SMITH,JOHN", "MAIN"}}},
    {"DoubledQuotes", "\"a \"\"b\"\" c\",d\n", {{"a \"b\" c", "d"}}},
    {"EmptyQuotedField", "\"\",x,\"\"\n", {{"", "x", ""}}},
    {"QuotedFieldEndingInDoubledQuote", "\"ab\"\"\",c\n", {{"ab\"", "c"}}},
    {"QuotedFieldOfOneQuote", "\"\"\"\",c\n", {{"\"", "c"}}},
    {"QuotedLastField", "a,\"b,c\"\n", {{"a", "b,c"}}},
    {"UnclosedQuoteRunsToLineEnd", "x,\"ab,c\ny,z\n", {{"x", "ab,c"}, {"y", "z"}}},
    {"TextAfterClosingQuoteDropped", "\"ab\"cd,e\n", {{"ab", "e"}}},
    {"QuoteInsideUnquotedField", "a\"b,c\n", {{"a\"b", "c"}}},
    {"UnquotedLastFieldLosesEndQuote", "a,b\"\n", {{"a", "b"}}},
    {"UnquotedLastFieldUndoublesQuotes", "a,b\"\"c\n", {{"a", "b\"c"}}},
    {"SevenFieldsWidenTheGrid", "1,2,3,4,5,6,7\n1,2\n", {{"1", "2", "3", "4", "5", "6", "7"}, {"1", "2"}}, 7},
    {"Utf8WithByteOrderMark",
     "\xEF\xBB\xBFJos\xC3\xA9,b\n",
     {{"Jos\xC3\xA9", "b"}},
     6,
     FileEncoding::Utf8WithBom},
    {"Utf8WithoutByteOrderMark", "Jos\xC3\xA9,b\n", {{"Jos\xC3\xA9", "b"}}, 6, FileEncoding::Utf8},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF", {{}}, 6, FileEncoding::Utf8WithBom},
    {"Windows1252HighBytes", allHighBytes() + ",x\n", {{allHighBytes(), "x"}}},
    {"Windows1252NotValidUtf8", "caf\xE9,b\n", {{"caf\xE9", "b"}}},
    {"OverlongUtf8IsWindows1252", "\xC0\xAF,b\n", {{"\xC0\xAF", "b"}}},
    // Counted only outside quoted fields, the semicolons do not outnumber the commas.
    {"CandidatesInQuotedFieldsNotCounted",
     "\"a;b;c\",d\n\"e;f;g\",h\n",
     {{"a;b;c", "d"}, {"e;f;g", "h"}}},
    {"QuotedFieldsOfSemicolonFile", "\"a,b\";\"c,d\"\n\"e\";f\n", {{"a,b", "c,d"}, {"e", "f"}}},
};

// Holds no state of its own; it only lets the three tests below run over the same cases, so a new
// row in readCases is read, round-tripped and given to Python.
class ReadImportFile : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadImportFile, GivesTheCells) {
    const ReadCase& row = GetParam();
    const TableData data = readImportFile(QByteArray::fromStdString(row.bytes));
    // The width is checked by itself because the last comparison pads the expected rows to the
    // case's width.
    EXPECT_EQ(data.columnCount, row.columns);
    EXPECT_EQ(data.encoding, row.encoding);
    EXPECT_EQ(cellsOf(data), padded(row.cells, row.columns));
}

// Saved and read again: the same cells, in the same encoding.
TEST_P(ReadImportFile, RoundTrip) {
    const ReadCase& row = GetParam();
    const TableData data = readImportFile(QByteArray::fromStdString(row.bytes));
    // The writer separates with commas whatever the file used, so the second read has to settle on
    // the comma even where the first settled on a semicolon, tab or pipe.
    const TableData again = readImportFile(writeImportFile(data));
    EXPECT_EQ(cellsOf(again), cellsOf(data));
    // For a file with a byte-order mark the expected encoding comes from the case, not from the
    // first read. Otherwise two reads that both missed the mark would agree with each other and
    // pass.
    EXPECT_EQ(again.encoding, row.encoding == FileEncoding::Utf8WithBom ? row.encoding : data.encoding);
}

// Python's csv module reads the writer's output as the same cells (compared as bytes).
TEST_P(ReadImportFile, PythonCsvReadsTheSavedFile) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not installed";
    const TableData data = readImportFile(QByteArray::fromStdString(GetParam().bytes));
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeImportFile(data));
    // Closing writes out what QFile still buffers; without it Python could read a file that is cut
    // short.
    file.close();
    // Latin-1 turns each byte into the character of the same number, so the script handles all
    // three byte encodings of the cases without decoding them. newline='' keeps Python from
    // changing line breaks before csv sees them. The mark is removed by hand because it belongs to
    // no cell, and hex keeps odd bytes out of the printed text.
    const char* script = "import csv,io,sys\n"
                         "text=open(sys.argv[1],encoding='latin-1',newline='').read()\n"
                         "text=text[3:] if text.startswith('\\xef\\xbb\\xbf') else text\n"
                         "for row in csv.reader(io.StringIO(text,newline='')):\n"
                         "    print(' '.join(c.encode('latin-1').hex() for c in row))\n";
    QProcess process;
    // The arguments go as a list, without a shell, so the path needs no quoting; the script sees
    // it as sys.argv[1].
    process.start(python, {"-c", script, path});
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Builds the text the script prints: hex cells with one space between them and a line feed per
    // record. The cells a, b and four empty ones give "61 62" followed by four spaces, so even a
    // missing empty cell shows.
    std::string expected;
    for (const auto& cells : cellsOf(data)) {
        for (std::size_t i = 0; i < cells.size(); ++i)
            expected += (i ? " " : "") + QByteArray::fromStdString(cells[i]).toHex().toStdString();
        expected += "\n";
    }
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), expected);
}

// The case name becomes part of the test name, so it must be unique here and made of letters and
// digits alone, or googletest rejects it.
INSTANTIATE_TEST_SUITE_P(Variants, ReadImportFile, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A case goes through the reader first: read is the file's bytes before, written the exact bytes
// after saving, so both hold a whole file and not a cell.
struct WriteCase {
    const char* name;
    std::string read;
    std::string written;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& row) {
    return out << row.name;
}

// Quotes are added where the bare cell would be read back differently. An empty cell becomes "",
// so "a,b" is saved with four of them. A cell holding another possible separator, such as x#y, is
// quoted so that it does not count when the separator is chosen. A first cell that starts like a
// zip, a PDF or a byte-order mark is quoted so that the saved file does not begin with those bytes
// and get refused or decoded wrongly.
const WriteCase writeCases[] = {
    {"EmptyCellsAsTwoQuotes", "a,b\n", "a,b,\"\",\"\",\"\",\"\"\r\n"},
    {"SemicolonsSavedAsCommas", "a;b;c;d;e;f\ng;h;i;j;k;l\n", "a,b,c,d,e,f\r\ng,h,i,j,k,l\r\n"},
    {"CommaCellInQuotes", "\"S,J\",b,c,d,e,f\n", "\"S,J\",b,c,d,e,f\r\n"},
    {"QuotesDoubled", "\"a,\"\"b\",b,c,d,e,f\n", "\"a,\"\"b\",b,c,d,e,f\r\n"},
    {"CellEndingInQuote", "\"ab\"\"\",b,c,d,e,f\n", "\"ab\"\"\",b,c,d,e,f\r\n"},
    {"SeventhColumnSaved", "1,2,3,4,5,6,7\n", "1,2,3,4,5,6,7\r\n"},
    {"ByteOrderMarkKept", "\xEF\xBB\xBF\xC3\xA9,b,c,d,e,f\n", "\xEF\xBB\xBF\xC3\xA9,b,c,d,e,f\r\n"},
    {"Windows1252BytesKept", "\xE9,\x80,c,d,e,f\n", "\xE9,\x80,c,d,e,f\r\n"},
    {"OtherCandidatesQuoted", "\"a;b\",x#y,\"p|q\",\"t\tu\",e,f\n",
     "\"a;b\",\"x#y\",\"p|q\",\"t\tu\",e,f\r\n"},
    {"FirstCellLikeByteOrderMarkQuoted", "\"\xEF\xBB\xBFx\",b,c,d,e,f\n",
     "\"\xEF\xBB\xBFx\",b,c,d,e,f\r\n"},
    {"FirstCellLikeUtf16Quoted", "\"\xFF\xFEx\",b,c,d,e,f\n", "\"\xFF\xFEx\",b,c,d,e,f\r\n"},
    {"FirstCellLikeAZipQuoted", "\"PK\x03\x04\",b,c,d,e,f\n", "\"PK\x03\x04\",b,c,d,e,f\r\n"},
    {"FirstCellLikeAPdfQuoted", "\"%PDF-1\",b,c,d,e,f\n", "\"%PDF-1\",b,c,d,e,f\r\n"},
};

class WriteImportFile : public ::testing::TestWithParam<WriteCase> {};

// Compares the whole output, so the CR LF line ends and the byte-order mark are checked along with
// the cells.
TEST_P(WriteImportFile, WritesCommaSeparatedLines) {
    const WriteCase& row = GetParam();
    EXPECT_EQ(writeImportFile(readImportFile(QByteArray::fromStdString(row.read))).toStdString(),
              row.written);
}

INSTANTIATE_TEST_SUITE_P(Variants, WriteImportFile, ::testing::ValuesIn(writeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Edited cells take the file's encoding; CR LF inside a quoted cell is written as LF.
TEST(ImportFileEdits, EditedCellsTakeTheFilesEncoding) {
    RecordTable windows;
    windows.load(readImportFile("caf\xE9,b\n"));
    // A euro sign, a u with diaeresis and a snowman. Windows-1252 has the first two, as 0x80 and
    // 0xFC; the snowman has no byte there and is written as a question mark.
    windows.setText(0, 1, QString::fromUtf8("\xE2\x82\xAC \xC3\xBC \xE2\x98\x83"));
    // The comma and the line break both force quotes around this cell.
    windows.setText(0, 2, "x,\r\ny");
    EXPECT_EQ(windows.text(0, 0), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(writeImportFile(windows.data()).toStdString(),
              "caf\xE9,\x80 \xFC ?,\"x,\ny\",\"\",\"\",\"\"\r\n");

    EXPECT_EQ(windows.data().pool, "caf\xE9,b\n"); // edits never touch the file's bytes

    RecordTable utf8;
    utf8.load(readImportFile("caf\xC3\xA9,b\n"));
    // The same snowman in a UTF-8 file keeps its three bytes: the loss above comes from the file's
    // encoding, not from the edit.
    utf8.setText(0, 1, QString::fromUtf8("\xE2\x98\x83"));
    EXPECT_EQ(writeImportFile(utf8.data()).toStdString(), "caf\xC3\xA9,\xE2\x98\x83,\"\",\"\",\"\",\"\"\r\n");
}

// 0x80, 0x8A and 0x9F lie where Windows-1252 differs from Latin-1, and 0xA0 and 0xFF where they
// agree. The undefined 0x81 becomes the control character U+0081 instead of being dropped or
// replaced.
TEST(ImportFileEdits, Windows1252DecodesTheWholePage) {
    RecordTable table;
    table.load(readImportFile("\x80\x8A\x9F\xA0\xFF\x81,b\n"));
    EXPECT_EQ(table.text(0, 0), QString::fromUtf8("\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\xA0\xC3\xBF\xC2\x81"));
}

// What is not a text import file is refused with what it looks like, before any of it is read as
// records; text with a stray control byte is still text.
struct NotTextCase {
    const char* name;
    std::string bytes;
    std::string reason; // empty: read as text
};

std::ostream& operator<<(std::ostream& out, const NotTextCase& row) {
    return out << row.name;
}

using namespace std::string_literals;

// Keeps the sentence in one place, so a case names only the kind of file and a change of wording
// is made once.
std::string looksLike(const std::string& what) {
    return "The file looks like " + what + ", not a text import file.";
}

// Must stand above notTextCases: globals in one source file are initialised from top to bottom,
// and the table copies this string.
const std::string kNulReason = "The file holds NUL bytes, which no text import file holds: it is not a text file.";

// The s suffix keeps the NUL bytes; a plain literal would end at the first one. A known signature
// is reported ahead of the NUL bytes: the .xlsx bytes hold NULs too, yet the reason names a
// spreadsheet. Zip files share one signature and are told apart by their entry names, and .xls and
// .doc share another and differ in the name "Workbook" or "WordDocument", stored with two bytes a
// letter.
const NotTextCase notTextCases[] = {
    {"Xlsx", "PK\x03\x04\x14\0\0\0[Content_Types].xml..PK\x03\x04xl/workbook.xml"s, looksLike("a spreadsheet (.xlsx)")},
    {"Ods", "PK\x03\x04\x0a\0\0\0mimetypeapplication/vnd.oasis.opendocument.spreadsheetPK"s,
     looksLike("a spreadsheet (.ods)")},
    {"Docx", "PK\x03\x04\x14\0\0\0word/document.xml"s, looksLike("a document (.docx)")},
    {"OtherZip", "PK\x03\x04\x14\0\0\0notes.txt"s, looksLike("a zip archive")},
    {"EmptyZip", "PK\x05\x06"s + std::string(18, '\0'), looksLike("a zip archive")},
    {"Xls", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(8, '\0') + "W\0o\0r\0k\0b\0o\0o\0k\0"s,
     looksLike("a spreadsheet (.xls)")},
    {"Doc", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + "W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0"s,
     looksLike("a document (.doc)")},
    {"Pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", looksLike("a PDF document")},
    {"Gzip", "\x1F\x8B\x08\0\0\0\0\0"s, looksLike("a compressed file (gzip)")},
    {"NulByte", "a,b\0c\nd,e\n"s, kNulReason},
    {"Utf16WithoutByteOrderMark", "a\0,\0b\0\n\0"s, kNulReason},
    {"ControlBytesAreText", "\x01\x02\x03\x04\x05,\x06\x07\x08\x0b\x0e\n", ""},
    {"StrayEscapeIsText", "P,I,1,M,,Failed - \x1b[31mred\x07\nQ,J,2,N,,\n", ""},
    {"FormFeedIsText", "P,I,1,M,,\f\nQ,J,2,N,,\n", ""},
};

class ImportFileNotText : public ::testing::TestWithParam<NotTextCase> {};

TEST_P(ImportFileNotText, RefusedWithWhatItLooksLike) {
    const NotTextCase& row = GetParam();
    QString reason;
    const TableData data = readImportFile(QByteArray::fromStdString(row.bytes), &reason);
    EXPECT_EQ(reason.toStdString(), row.reason);
    // Compares two truths: no rows exactly when a reason is expected. A refused file may not leave
    // some rows behind, and a text file must give at least one.
    EXPECT_EQ(data.rowCount == 0, !row.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ImportFileNotText, ::testing::ValuesIn(notTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text as UTF-16 with its byte-order mark (a spreadsheet's "Unicode Text" export): bytes in either
// byte order.
QByteArray utf16(const std::u16string& text, bool bigEndian) {
    QByteArray bytes;
    // The mark goes through the same split as the text, so it comes out as FF FE or FE FF to match
    // the order. Units are handled one by one and not checked, which lets a test pass in half of a
    // surrogate pair.
    for (const char16_t unit : u"\uFEFF"s + text) {
        // The euro sign U+20AC splits into high 0x20 and low 0xAC: AC 20 in little-endian order,
        // 20 AC in big-endian.
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes.append(bigEndian ? high : low);
        bytes.append(bigEndian ? low : high);
    }
    return bytes;
}

// The parameter is the byte order: true for big-endian, false for little-endian.
class ImportFileUtf16 : public ::testing::TestWithParam<bool> {};

TEST_P(ImportFileUtf16, ReadAsTextAndSavedInItsOwnByteOrder) {
    const bool bigEndian = GetParam();
    const TableData data = readImportFile(
        utf16(u"\"M\u00DCLLER,ANNA\"\tTARVIK MAIN\t1\tRED TEAM\t\t\r\nB\u20AC\tX\t2\tY\t\t\r\n", bigEndian));
    EXPECT_EQ(data.encoding, bigEndian ? FileEncoding::Utf16BE : FileEncoding::Utf16LE);
    // The cells are UTF-8 in either byte order: U+00DC is held as C3 9C and the euro sign as E2 82
    // AC.
    EXPECT_EQ(cellsOf(data), (Cells{{"M\xC3\x9CLLER,ANNA", "TARVIK MAIN", "1", "RED TEAM", "", ""},
                                    {"B\xE2\x82\xAC", "X", "2", "Y", "", ""}}));

    RecordTable table;
    // The table gets a copy because the unedited data is written once more at the end.
    table.load(TableData(data));
    // The second character lies above U+FFFF, so the writer has to turn it into two UTF-16 units.
    table.setText(1, 3, QString::fromUtf8("\xCE\xA9 \xF0\x9F\x98\x80"));
    EXPECT_EQ(table.text(0, 0), QString::fromUtf8("M\xC3\x9CLLER,ANNA"));
    // The tabs become commas, which is why the name with a comma needs its quotes and the empty
    // cells get theirs.
    EXPECT_EQ(writeImportFile(table.data()),
              utf16(u"\"M\u00DCLLER,ANNA\",TARVIK MAIN,1,RED TEAM,\"\",\"\"\r\n"
                    u"B\u20AC,X,2,\u03A9 \U0001F600,\"\",\"\"\r\n",
                    bigEndian));
    EXPECT_EQ(readImportFile(writeImportFile(data)).encoding, data.encoding);
}

TEST_P(ImportFileUtf16, APairOfSurrogatesAcrossAMegabyteIsOneCharacter) {
    // The reader converts a megabyte at a time: the pair straddles the first boundary.
    const std::u16string text = std::u16string((1 << 19) - 1, u'a') + u"\U0001F600,b\n";
    const TableData data = readImportFile(utf16(text, GetParam()));
    ASSERT_EQ(data.rowCount, 1);
    // Converted separately, the halves could not give these four bytes, so the ending proves that
    // the first half was carried over.
    EXPECT_TRUE(data.cell(0, 0).endsWith("a\xF0\x9F\x98\x80"));
    EXPECT_EQ(data.cell(0, 1), "b");
}

TEST_P(ImportFileUtf16, NotWellFormedIsRefused) {
    const bool bigEndian = GetParam();
    const QByteArray whole = utf16(u"a,b\n", bigEndian);
    // In turn: an odd number of bytes (9 of 10), a second half without a first, a first half at
    // the end of the text, and a first half followed by a letter. The last literal is in two
    // pieces because the a would otherwise be read as another digit of the hex escape.
    for (const QByteArray& bytes : {whole.chopped(1), utf16(u"a\xDC00,b\n", bigEndian),
                                    utf16(u"a,b\n\xD83D", bigEndian), utf16(u"\xD83D" u"a,b\n", bigEndian)}) {
        QString reason;
        EXPECT_EQ(readImportFile(bytes, &reason).rowCount, 0) << bytes.toHex().toStdString();
        EXPECT_EQ(reason, "The file begins like UTF-16 text but is not well-formed UTF-16.");
    }
    // A NUL character is well-formed UTF-16, so this input passes the check above and is refused
    // for the NUL instead.
    QString reason;
    readImportFile(utf16(u"a,\0b\n"s, bigEndian), &reason);
    EXPECT_EQ(reason.toStdString(), kNulReason);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, ImportFileUtf16, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "BigEndian" : "LittleEndian"; });

// Each test gets a new temporary folder, removed with its contents when the test ends, and an
// empty table, so no test depends on another's files.
class ImportFileOnDisk : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // An ASSERT cannot be used here: it returns without a value, and this function returns the
        // path. The file is closed, and its bytes written out, when the function returns.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static QByteArray contents(const QString& path) {
        QFile file(path);
        // A file that cannot be opened gives a text no test expects, so it is not mistaken for an
        // empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir dir;
    RecordTable table;
};

TEST_F(ImportFileOnDisk, OpenAndSaveReplacingTheOldFile) {
    const QString path = write("list.csv", "a;b\nc;d\n");
    ASSERT_TRUE(openImportFile(path, table));
    EXPECT_EQ(table.rowCount(), 2);
    table.setText(1, 0, "z");
    // The edit sets the mark and only the successful save below clears it; the failed saves in a
    // later test have to leave it set.
    EXPECT_TRUE(table.isModified());
    ASSERT_TRUE(saveImportFile(table, path));
    EXPECT_FALSE(table.isModified());
    EXPECT_EQ(contents(path).toStdString(), "a,b,\"\",\"\",\"\",\"\"\r\nz,d,\"\",\"\",\"\",\"\"\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"list.csv"}); // no temporary left
}

TEST_F(ImportFileOnDisk, UnreadableFileLeavesTheTableAlone) {
    // A good file is loaded first so that there is something to lose: both failed opens must leave
    // its one row in place.
    ASSERT_TRUE(openImportFile(write("old.csv", "a,b\n"), table));
    EXPECT_FALSE(openImportFile(dir.filePath("missing.csv"), table));
    EXPECT_FALSE(openImportFile(dir.path(), table)); // a folder
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.text(0, 1), "b");
}

TEST_F(ImportFileOnDisk, FailedSaveLeavesTableAndFilesAlone) {
    // A plain file used as if it were a folder: nothing can be created below it, whatever rights
    // the account has, so this save also fails for root.
    const QString blocker = write("notafolder", "keep");
    ASSERT_TRUE(openImportFile(write("list.csv", "a,b\n"), table));
    table.setText(0, 0, "edited");
    QString reason;
    EXPECT_FALSE(saveImportFile(table, blocker + "/list.csv", &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(saveImportFile(table, dir.path(), &reason)); // the path is a folder
    EXPECT_TRUE(table.isModified());
    EXPECT_EQ(table.text(0, 0), "edited");
    EXPECT_EQ(contents(blocker), "keep");
    EXPECT_EQ(contents(dir.filePath("list.csv")), "a,b\n");
}

} // namespace

// A file past a limit is refused with a reason instead of being read into whatever memory it asks
// for; one step inside the limit is read.
struct LimitCase {
    const char* name;
    std::string bytes;
    std::string refusal; // empty: read
};

std::ostream& operator<<(std::ostream& out, const LimitCase& row) {
    return out << row.name;
}

// Must stand above limitCases, which copies it while the globals are initialised in order.
const std::string tooManyCells =
    "The file has more cells (records times columns) than the 16777216 a table can hold.";

// With six columns, 16777216 / 6 rounds down to 2796202 records; one more makes 2796203 * 6 =
// 16777218 cells, two past the limit. The length of a line counts a carriage return before its
// line feed but not the line feed itself, so a line of exactly the limit passes with LF and fails
// with CR LF.
const LimitCase limitCases[] = {
    {"LineAtTheLimit", "a,b\n" + std::string(MaxLineSize, 'x') + "\n", ""},
    {"LineOneBytePast", "a,b\n" + std::string(MaxLineSize + 1, 'x') + "\n",
     "Line 2 is longer than 1048576 bytes."},
    {"CarriageReturnsCount", "a,b\n" + std::string(MaxLineSize, 'x') + "\r\n",
     "Line 2 is longer than 1048576 bytes."},
    {"RecordsOnePast", std::string(MaxCellCount / RecordColumnCount + 1, '\n'), tooManyCells},
    // 1048577 columns in 16 records: 16 cells past the limit.
    {"WideLineInSixteenRecords", std::string(MaxLineSize, ',') + std::string(16, '\n'), tooManyCells},
};

class ImportFileLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ImportFileLimits, RefusedPastTheLimit) {
    const LimitCase& row = GetParam();
    QString reason;
    const TableData data = readImportFile(QByteArray::fromStdString(row.bytes), &reason);
    // Checked for accepted files too: a successful read must leave the reason empty.
    EXPECT_EQ(reason.toStdString(), row.refusal);
    if (row.refusal.empty())
        EXPECT_GT(data.rowCount, 0);
    else
        EXPECT_EQ(data.rowCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, ImportFileLimits, ::testing::ValuesIn(limitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that never ends (a FIFO whose writer keeps it open) with a line past the limit: refused
// once the line is, not after the whole input is held.
TEST_F(ImportFileOnDisk, ALongLineIsRefusedWhileTheFileIsRead) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO that a file name in a folder can stand for";
#else
    const QString fifo = dir.filePath("endless.csv");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Atomic because this thread sets it while the writer thread reads it.
    std::atomic<bool> refused{false};
    // Opening a FIFO waits until the other end is opened too, so writer and reader need a thread
    // each; on one thread the first open would never return.
    std::thread writer([&fifo, &refused] {
        // Once the reader has gone, a write fails (EPIPE) instead of ending the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        // Blocks the signal for this thread alone, which is enough because SIGPIPE goes to the
        // thread whose write failed.
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        QFile out(fifo);
        if (!out.open(QIODevice::WriteOnly))
            return;
        const QByteArray piece(1 << 16, 'x');
        // Until the reader stops reading: at most 64 MB, far past the line limit.
        for (int i = 0; i < 1024 && !refused && out.write(piece) == piece.size(); ++i)
            out.flush();
    });
    QString reason;
    const bool opened = openImportFile(fifo, table, &reason);
    // Set before the join, so the writer stops at its next turn. Nothing between the start of the
    // thread and the join may leave the test early: destroying a thread that was not joined ends
    // the program.
    refused = true;
    writer.join();
    EXPECT_FALSE(opened);
    EXPECT_EQ(reason, "Line 1 is longer than 1048576 bytes.");
#endif
}

TEST_F(ImportFileOnDisk, FileWithTooLongALineIsNotOpened) {
    ASSERT_TRUE(openImportFile(write("old.csv", "a,b\n"), table));
    QString reason;
    // The file has no line break at all, so the limit must also hold for a last line that is never
    // ended.
    EXPECT_FALSE(openImportFile(write("long.csv", QByteArray(MaxLineSize + 1, 'x')), table, &reason));
    EXPECT_EQ(reason, "Line 1 is longer than 1048576 bytes.");
    // The refusal comes before the table is replaced: the cell of the earlier file is still there.
    EXPECT_EQ(table.text(0, 1), "b");
}
