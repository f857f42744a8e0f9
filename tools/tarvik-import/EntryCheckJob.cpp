/*
 * Runs the --check job as a chain of steps in which a failed one ends the job with its own exit
 * code: sign-on, context, the host's lists. The comparison after them works on the table and the
 * fetched lists alone, so a broker error can only come before the first line is printed.
 */
#include "EntryCheckJob.h"

#include "EntryCheck.h"
#include "ImportJob.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "Trpcb.h"

#include <exception>
#include <memory>

ImportExitCode runCheckJob(const ImportOptions& options, const RecordTable& table, SignOnCodes& codes,
                           std::FILE* out) {
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    // The cast keeps the number, as ImportExitCode takes its sign-on and context values from the
    // ToolExitCode ones.
    if (const ToolExitCode signedOn = signOn(*broker, options.connection, codes); signedOn != kToolExitOk)
        return static_cast<ImportExitCode>(signedOn);
    if (const ToolExitCode opened = openContext(*broker, kImportContext, "tarvik-import");
        opened != kToolExitOk)
        return static_cast<ImportExitCode>(opened);

    HostLists lists;
    try {
        lists = fetchHostLists(*broker);
    } catch (const std::exception& error) {
        printError("tarvik-import: the host's lists could not be fetched: " + failureText(*broker, error),
                   TextBytes::Host);
        return kImportBrokerError;
    }
    const std::vector<CellProblem> problems = checkEntries(table, lists);
    for (const CellProblem& problem : problems) {
        // The three texts go into one arg call, which fills %2 to %4 in a single pass; chained
        // calls would also replace a "%4" that stands in the cell itself.
        const QString line = QStringLiteral("record %1, %2 \"%3\": %4\n")
                                 .arg(problem.record + 1)
                                 .arg(recordColumnHeading(problem.column),
                                      table.text(problem.record, problem.column), problem.reason);
        print(line.toLocal8Bit().toStdString(), out);
    }
    const int problemRecords = recordsWithProblems(problems);
    printError(checkSummaryText(problemRecords, table.rowCount()).toStdString());
    return problemRecords == 0 ? kImportOk : kImportCheckProblems;
}
