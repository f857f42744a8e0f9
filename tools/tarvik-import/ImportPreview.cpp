#include "ImportPreview.h"

#include "ImportProgress.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordTable.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

void writeLine(const QByteArray& line, std::FILE* stream) {
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stream);
    std::fputc('\n', stream);
}

} // namespace

void showCells(const RecordTable& table, std::FILE* out) {
    for (int row = 0; row < table.rowCount(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells.append(table.text(row, column));
        writeLine(QJsonDocument(cells).toJson(QJsonDocument::Compact), out);
    }
}

bool showRecordsToSend(const RecordTable& table, std::FILE* out, std::FILE* err) {
    bool allSendable = true;
    for (int record = 0; record < table.rowCount() && !isImportedRecord(table, record); ++record) {
        const ImportRecord importRecord = buildImportRecord(importRecordCells(table, record));
        if (importRecord.sendable()) {
            // A cell may hold a line break; a record stays on one line.
            writeLine(withoutControls(fromHostText(importRecord.bytes)).toLocal8Bit(), out);
        } else {
            allSendable = false;
            writeLine(QStringLiteral("record %1 not sent: %2")
                          .arg(record + 1)
                          .arg(withoutControls(unsendableVerdict(importRecord).status()))
                          .toLocal8Bit(),
                      err);
        }
    }
    return allSendable;
}
