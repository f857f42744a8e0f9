/*
 * Reports on a table after a run by asking isImportedRecord about each record. One function copies
 * the records that are not imported into a second table and saves that, the other counts them into
 * a line of JSON. The table passed in is only read.
 */
#include "RunReport.h"

#include "ImportFile.h"
#include "ReasonCounts.h"
#include "RecordTable.h"
#include "TableBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

bool writeRejects(const RecordTable& table, const QString& path, QString* reason) {
    std::vector<int> rows;
    for (int record = 0; record < table.rowCount(); ++record)
        if (!isImportedRecord(table, record))
            rows.push_back(record);
    RecordTable rejects;
    rejects.load(selectRows(table.data(), rows));
    // When every record is imported the second table is emptied, and a file is still saved.
    if (rows.empty())
        rejects.clear();
    return saveImportFile(rejects, path, reason);
}

std::string runSummaryJson(const ImportRunCounts& run, const RecordTable& table) {
    int imported = 0;
    // Counted from the table and not taken from run.successful, so records imported before this
    // run count too. With 5 records of which 3 are imported, not_imported is 2.
    for (int record = 0; record < table.rowCount(); ++record)
        imported += isImportedRecord(table, record) ? 1 : 0;
    QJsonArray reasons;
    for (const ReasonCount& reason : refusalCounts(table))
        reasons.append(
            QJsonObject{{QStringLiteral("reason"), reason.reason}, {QStringLiteral("count"), reason.count}});
    // Keys in a fixed order for readers that compare lines: QJsonObject sorts its keys.
    const auto number = [](const char* key, int value) {
        // The key is put between quotes without escaping, so it has to be plain text.
        return QStringLiteral("\"%1\":%2").arg(QLatin1String(key)).arg(value);
    };
    const QString object =
        QLatin1Char('{') + number("processed", run.processed) + QLatin1Char(',') +
        number("successful", run.successful) + QLatin1Char(',') + number("failed", run.failed) +
        QLatin1Char(',') + number("records", table.rowCount()) + QLatin1Char(',') +
        number("imported", imported) + QLatin1Char(',') +
        number("not_imported", table.rowCount() - imported) + QStringLiteral(",\"reasons\":") +
        QString::fromUtf8(QJsonDocument(reasons).toJson(QJsonDocument::Compact)) + QStringLiteral("}\n");
    return object.toUtf8().toStdString();
}
