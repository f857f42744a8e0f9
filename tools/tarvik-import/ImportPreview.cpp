#include "ImportPreview.h"

#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordTable.h"
#include "ToolOutput.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

void writeLine(const QString& line, std::FILE* stream) {
    print((line + QLatin1Char('\n')).toLocal8Bit().toStdString(), stream);
}

} // namespace

void showCells(const RecordTable& table, std::FILE* out) {
    for (int row = 0; row < table.rowCount(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < table.columnCount(); ++column)
            cells.append(table.text(row, column));
        const QByteArray line = QJsonDocument(cells).toJson(QJsonDocument::Compact) + '\n';
        std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out);
    }
}

bool showRecordsToSend(const RecordTable& table, std::FILE* out, std::FILE* err) {
    bool allSendable = true;
    for (int record = 0; record < table.rowCount(); ++record) {
        if (isImportedRecord(table, record))
            continue;
        const ImportRecord importRecord = buildImportRecord(importRecordCells(table, record));
        if (importRecord.sendable()) {
            writeLine(fromHostText(importRecord.bytes), out);
        } else {
            allSendable = false;
            writeLine(QStringLiteral("record %1 not sent: %2")
                          .arg(record + 1)
                          .arg(unsendableVerdict(importRecord).status()),
                      err);
        }
    }
    return allSendable;
}
