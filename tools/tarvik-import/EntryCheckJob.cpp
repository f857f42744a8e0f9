#include "EntryCheckJob.h"

#include "EntryCheck.h"
#include "ImportJob.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "Trpcb.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <memory>

namespace {

// JSON escapes every control character: the line goes to a terminal as it is.
void printJsonLine(const QJsonObject& object, std::FILE* out) {
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), out);
}

} // namespace

ImportExitCode runCheckJob(const ImportOptions& options, const RecordTable& table, SignOnCodes& codes,
                           std::FILE* out) {
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    if (const ToolExitCode signedOn = signOn(*broker, options.connection, codes); signedOn != kToolExitOk)
        return static_cast<ImportExitCode>(signedOn);
    if (const ToolExitCode opened = openContext(*broker, kImportContext, "tarvik-import");
        opened != kToolExitOk)
        return static_cast<ImportExitCode>(opened);

    HostLists lists;
    try {
        lists = fetchHostLists(*broker);
    } catch (const std::exception& error) {
        printError("tarvik-import: the host's lists could not be fetched: " + failureReason(*broker, error),
                   TextBytes::Host);
        return kImportBrokerError;
    }
    const std::vector<CellProblem> problems = checkEntries(table, lists);
    const int problemRecords = recordsWithProblems(problems);
    for (const CellProblem& problem : problems) {
        if (options.json) {
            printJsonLine(QJsonObject{{QStringLiteral("record"), problem.record + 1},
                                      {QStringLiteral("column"), recordColumnHeading(problem.column)},
                                      {QStringLiteral("value"), table.text(problem.record, problem.column)},
                                      {QStringLiteral("reason"), problem.reason}},
                          out);
            continue;
        }
        const QString line = QStringLiteral("record %1, %2 \"%3\": %4\n")
                                 .arg(problem.record + 1)
                                 .arg(recordColumnHeading(problem.column),
                                      table.text(problem.record, problem.column), problem.reason);
        print(line.toLocal8Bit().toStdString(), out);
    }
    if (options.json)
        printJsonLine(QJsonObject{{QStringLiteral("records"), table.rowCount()},
                                  {QStringLiteral("recordsWithProblems"), problemRecords}},
                      out);
    printError(checkSummaryText(problemRecords, table.rowCount()).toStdString());
    return problemRecords == 0 ? kImportOk : kImportCheckProblems;
}
