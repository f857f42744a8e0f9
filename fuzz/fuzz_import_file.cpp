// The import file reader and writer. The first input byte chooses what the rest is:
// - even: the bytes of a file. Whatever they hold, reading gives a table within the limits or a
//   reason; saving that table and reading the saved bytes gives the same cells again;
// - odd: a table drawn cell by cell (any bytes but CR and LF, which end a line in the file, and
//   NUL, which no text import file holds; whole characters in a UTF-16 file).
//   Saving it and reading the saved bytes gives the same cells.
#include "FuzzEntry.h"
#include "TableCells.h"

#include "ImportFile.h"
#include "RecordColumns.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <vector>

namespace {

// A saved table read back: the same cells. A saved line can be longer than the line it was read
// from (quotes are doubled, empty cells written as two quotes), so the saved bytes may pass the
// line limit: then reading them says so, and nothing else may fail.
void checkRoundTrip(const TableData& table) {
    const QByteArray saved = writeImportFile(table);
    QString reason;
    const TableData again = readImportFile(saved, &reason);
    if (!reason.isEmpty()) {
        bool longLine = false;
        for (const QByteArray& line : saved.split('\n'))
            longLine = longLine || line.size() > MaxLineSize;
        fuzzCheck(longLine, "a saved file within the limits cannot be read back");
        return;
    }
    if (cellsOf(again) != cellsOf(table))
        std::fprintf(stderr, "saved as: %s\n", saved.toPercentEncoding().constData());
    fuzzCheck(again.rowCount == table.rowCount, "the saved file reads back with another row count");
    fuzzCheck(again.columnCount == table.columnCount, "the saved file reads back with another column count");
    fuzzCheck(cellsOf(again) == cellsOf(table), "the saved file reads back as other cells");
}

TableData drawTable(FuzzInput& in) {
    static const FileEncoding encodings[] = {FileEncoding::Windows1252, FileEncoding::Utf8,
                                             FileEncoding::Utf8WithBom, FileEncoding::Utf16LE,
                                             FileEncoding::Utf16BE};
    TableData table;
    table.encoding = encodings[in.byte() % 5];
    table.rowCount = 1 + in.byte() % 8;
    table.columnCount = RecordColumnCount + in.byte() % 3;
    for (int i = 0; i < table.rowCount * table.columnCount; ++i) {
        QByteArray cell = in.text<QByteArray>(40);
        cell.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        if (isUtf16(table.encoding))
            cell = QString::fromUtf8(cell).toUtf8(); // a UTF-16 file's cells are whole characters
        table.cells.push_back(
            CellSpan{static_cast<std::uint32_t>(table.pool.size()), static_cast<std::uint32_t>(cell.size())});
        table.pool += cell;
    }
    return table;
}

} // namespace

TARVIK_FUZZ_TARGET(fuzzImportFile) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 1) {
        FuzzInput in(data + 1, size - 1);
        checkRoundTrip(drawTable(in));
        return 0;
    }
    QString reason;
    const TableData table =
        readImportFile(QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1), &reason);
    if (!reason.isEmpty()) {
        fuzzCheck(table.rowCount == 0, "a refused file still gave rows");
        return 0;
    }
    fuzzCheck(table.rowCount >= 1 && table.columnCount >= RecordColumnCount,
              "a file read as too small a table");
    fuzzCheck(table.cells.size() == std::size_t(table.rowCount) * std::size_t(table.columnCount),
              "the cells do not fill the table");
    checkRoundTrip(table);
    return 0;
}
