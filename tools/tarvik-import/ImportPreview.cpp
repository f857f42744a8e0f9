/*
 * Prints what an import would work with, without a connection: the cells as read, as JSON arrays,
 * or the records as they would be sent. Both ways go through the table once from the top and have
 * a short way for plain ASCII, which skips the decoding that other text needs. The cells are
 * gathered in a buffer and written in chunks, while the records go out one by one, with the
 * refused ones on a stream of their own.
 */
#include "ImportPreview.h"

#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "ToolOutput.h"

#include <algorithm>
#include <string>

namespace {

// A threshold, not a limit: the buffer is written once a finished row brings it to 65536 bytes or
// more, so it can grow past that by the length of a row.
constexpr std::size_t OutputChunk = 1 << 16;

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Appends UTF-8 text as a JSON string, escaped as QJsonDocument writes it: the quote, the
// backslash and the control characters below 0x20 (the usual short forms, else \u00xx), every
// other byte as it is.
void appendJsonString(std::string& out, QByteArrayView utf8) {
    static const char hex[] = "0123456789abcdef";
    // Without the cast, the bytes of non-ASCII UTF-8 text are negative where char is signed and
    // would be escaped as control characters.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; };
    out += '"';
    for (auto p = utf8.begin(); p != utf8.end();) {
        // Copies the longest stretch that needs no escape in one go, then deals with the single
        // byte that ended it: a"b gives a, then \", then b.
        const auto run = std::find_if_not(p, utf8.end(), plain);
        out.append(p, run);
        if (run == utf8.end())
            break;
        // The two arrays go by the same index, so an entry must be added to both at the same
        // place.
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

// A record's Windows-1252 bytes as a line of this system's text: ASCII as it is, anything else
// converted once.
std::string recordLine(const std::string& hostBytes) {
    std::string line = isAscii(QByteArrayView(hostBytes.data(), qsizetype(hostBytes.size())))
                           ? hostBytes
                           : fromHostText(hostBytes).toLocal8Bit().toStdString();
    line += '\n';
    return line;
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
        // The last row forces a write whatever the size, so nothing stays in the buffer; a table
        // without rows prints nothing.
        if (lines.size() >= OutputChunk || row + 1 == table.rowCount()) {
            std::fwrite(lines.data(), 1, lines.size(), out);
            lines.clear();
        }
    }
}

// A refused record makes the result false but does not end the loop, so one pass reports them all.
// Records already imported are passed over and do not affect the result.
bool showRecordsToSend(const RecordTable& table, std::FILE* out, std::FILE* err) {
    const StreamOutput records(out);
    const StreamOutput refusals(err);
    bool allSendable = true;
    for (int record = 0; record < table.rowCount(); ++record) {
        if (isImportedRecord(table, record))
            continue;
        const auto cell = [&](int column) { return table.data().cell(record, column); };
        // Tries the cells' raw bytes first; when that gives no record, the slower build from
        // importRecordCells takes over.
        std::optional<ImportRecord> ascii =
            asciiImportRecord({cell(PatientColumn), cell(InstitutionColumn), cell(TypeColumn),
                               cell(TypeModifierColumn), cell(DesiredDateColumn)});
        const ImportRecord importRecord =
            ascii ? std::move(*ascii) : buildImportRecord(importRecordCells(table, record));
        if (importRecord.sendable()) {
            records.print(recordLine(importRecord.bytes));
        } else {
            allSendable = false;
            // The number is the record's place in the table from 1, with the imported ones
            // counted: if the first two are imported, a refused third is still record 3.
            refusals.print(QStringLiteral("record %1 not sent: %2\n")
                               .arg(record + 1)
                               .arg(unsendableVerdict(importRecord).status())
                               .toLocal8Bit()
                               .toStdString());
        }
    }
    return allSendable;
}
