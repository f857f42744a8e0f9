// tarvik-import --show writes the same bytes that QJsonDocument writes for the cells of the table
// read from the same file: one compact JSON array of strings a line, in every file encoding.
#include "ImportFile.h"
#include "RecordTable.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

struct ShowCase {
    const char* name;
    QByteArray file;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it instead of
// dumping its bytes.
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

QByteArray controlCharacters() {
    QByteArray cells = "\"";
    // NUL is left out, and CR and LF become spaces, since a line break would end the record inside
    // this cell.
    for (char c = 1; c < 0x20; ++c)
        cells += c == '\n' || c == '\r' ? ' ' : c;
    return cells + "\x7F\",";
}

// Quotes, backslashes, slashes, every control character, delete, empty cells and an extra column.
const QByteArray asciiLines = "\"SAY \"\"HI\"\"\",back\\slash\\\\,a/b,,\"line\r\nbreak\",\"tab\there\"\r\n" +
                              controlCharacters() + "\"\",x,y,z,w,seventh\r\n";

// The first case holds bytes that are not valid UTF-8, the second is valid UTF-8 with no mark at
// its start, and the third starts with the UTF-8 mark although later bytes are broken.
const ShowCase showCases[] = {
    {"Windows1252", asciiLines + "\x80\x81\x8D\xE9,\x9C\xA0\xFF,caf\xE9,,,\r\n"},
    {"Utf8", asciiLines + "\xE2\x82\xAC\xC3\xA9,\xF0\x9F\x98\x80,\xE2\x80\xA8\xEF\xBB\xBFmid,,,\r\n"},
    {"Utf8WithBomAndBrokenBytes", "\xEF\xBB\xBF" + asciiLines + "\xC3\xA9,\xFF\xC3,\xED\xA0\x80,,,\r\n"},
};

// Builds the expected output through the same reader as the program's table, so that a difference
// points at the JSON writing and not at the parsing.
QByteArray viaJsonDocument(const QByteArray& file) {
    RecordTable table;
    table.load(readImportFile(file));
    QByteArray lines;
    for (int row = 0; row < table.rowCount(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells.append(table.text(row, column));
        lines += QJsonDocument(cells).toJson(QJsonDocument::Compact) + '\n';
    }
    return lines;
}

class ShowCells : public ::testing::TestWithParam<ShowCase> {};

TEST_P(ShowCells, SameBytesAsJsonDocument) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cells.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(GetParam().file), GetParam().file.size());
    // Closed before the program starts, so that the buffered bytes are in the file it reads.
    file.close();

    QProcess process;
    process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM), {QStringLiteral("--show"), path});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray expected = viaJsonDocument(GetParam().file);
    // JSON escapes line breaks inside cells, so each newline counted here ends a row. The data has
    // four line ends, and the one inside the quoted cell splits its record too.
    ASSERT_EQ(expected.count('\n'), 4);
    EXPECT_EQ(process.readAllStandardOutput().toStdString(), expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ShowCells, ::testing::ValuesIn(showCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
