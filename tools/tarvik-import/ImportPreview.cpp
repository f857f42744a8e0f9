/*
 * Prints a record table to streams, either as its raw cells or as the import text a run would
 * send. The cell listing gathers JSON lines in one buffer and writes it out in chunks; the other
 * listing builds each pending record and sends it to one of two streams, depending on whether it
 * is sendable. Neither checks its writes, so the caller has to test the stream afterwards.
 */
#include "ImportPreview.h"

#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordTable.h"
#include "ToolOutput.h"

#include <algorithm>
#include <string>

namespace {

// A threshold, not a limit: the buffer is tested after a whole row, so it can exceed 65536 bytes
// by part of that row.
constexpr std::size_t OutputChunk = 1 << 16;

// True for an empty cell. Without the cast, bytes from 0x80 up would be negative where char is
// signed and would pass as ASCII.
bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Appends UTF-8 text as a JSON string, escaped as QJsonDocument writes it: the quote, the
// backslash and the control characters below 0x20 (the usual short forms, else \u00xx), every
// other byte as it is.
void appendJsonString(std::string& out, QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    const auto plain = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; };
    out += '"';
    // Copies the longest plain stretch, then escapes the one byte that ended it: a"b gives a, then
    // \", then b.
    for (auto p = utf8.begin(); p != utf8.end();) {
        const auto run = std::find_if_not(p, utf8.end(), plain);
        out.append(p, run);
        if (run == utf8.end())
            break;
        static constexpr char escaped[] = {'"', '\\', '\b', '\f', '\n', '\r', '\t'};
        static constexpr char shortForm[] = {'"', '\\', 'b', 'f', 'n', 'r', 't'};
        const auto known = std::find(std::begin(escaped), std::end(escaped), *run);
        out += '\\';
        if (known != std::end(escaped)) {
            out += shortForm[known - std::begin(escaped)];
        } else {
            out += "u00";
            out += hex[static_cast<unsigned char>(*run) >> 4];
            out += hex[*run & 0xf];
        }
        p = run + 1;
    }
    out += '"';
}

void writeLine(const QString& line, std::FILE* stream) {
    print((line + QLatin1Char('\n')).toLocal8Bit().toStdString(), stream);
}

} // namespace

void showCells(const RecordTable& table, std::FILE* out) {
    std::string lines;
    for (int row = 0; row < table.rowCount(); ++row) {
        lines += '[';
        for (int column = 0; column < table.columnCount(); ++column) {
            if (column > 0)
                lines += ',';
            // An ASCII cell reads the same in every encoding; any other is decoded as the file's.
            const QByteArrayView bytes = table.data().cell(row, column);
            if (isAscii(bytes))
                appendJsonString(lines, bytes);
            else
                appendJsonString(lines, table.text(row, column).toUtf8());
        }
        lines += "]\n";
        // The last row flushes whatever is left. A table without rows writes nothing.
        if (lines.size() >= OutputChunk || row + 1 == table.rowCount()) {
            std::fwrite(lines.data(), 1, lines.size(), out);
            lines.clear();
        }
    }
}

bool showRecordsToSend(const RecordTable& table, std::FILE* out, std::FILE* err) {
    bool allSendable = true;
    for (int record = 0; record < table.rowCount(); ++record) {
        // Skipped records print nothing and leave the result alone, so a fully imported table
        // returns true.
        if (isImportedRecord(table, record))
            continue;
        const ImportRecord importRecord = buildImportRecord(importRecordCells(table, record));
        if (importRecord.sendable()) {
            writeLine(fromHostText(importRecord.bytes), out);
        } else {
            allSendable = false;
            // The number is the record's place in the table counted from 1, skipped records
            // included, not its place in the output.
            writeLine(QStringLiteral("record %1 not sent: %2")
                          .arg(record + 1)
                          .arg(unsendableVerdict(importRecord).status()),
                      err);
        }
    }
    return allSendable;
}
