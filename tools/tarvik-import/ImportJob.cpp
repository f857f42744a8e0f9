#include "ImportJob.h"

#include "ImportFile.h"
#include "ImportProgress.h"
#include "ImportRun.h"
#include "RecordTable.h"
#include "StopSignals.h"
#include "Trpcb.h"

#include <QSaveFile>

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

QString pathText(const std::string& path) {
    return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
}

void printFileError(const std::string& path, const QString& reason) {
    printError("tarvik-import: Cannot Create file " + path + ": " + reason.toLocal8Bit().toStdString());
}

// Opens the file to be saved as a save does (a temporary file beside it) and drops it again.
bool canSave(const std::string& path) {
    QSaveFile file(pathText(path));
    if (!file.open(QIODevice::WriteOnly)) {
        printFileError(path, file.errorString());
        return false;
    }
    file.cancelWriting();
    return true;
}

bool save(RecordTable& table, const std::string& path) {
    QString reason;
    if (saveImportFile(table, pathText(path), &reason))
        return true;
    printFileError(path, reason);
    return false;
}

ImportExitCode outcome(const ImportRunResult& result) {
    if (const int signal = stopSignal(); signal != 0 && result.end == ImportRunResult::Stopped)
        return static_cast<ImportExitCode>(kImportSignalBase + signal);
    if (result.end == ImportRunResult::BrokerError)
        return kImportBrokerError;
    return result.counts.successful == result.counts.processed ? kImportOk : kImportNotAllImported;
}

} // namespace

ImportExitCode runImportJob(const ImportOptions& options, RecordTable& table, SignOnCodes& codes) {
    const std::string path = options.savePath();
    if (!canSave(path))
        return kImportFileError;

    catchStopSignals();
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    if (const ToolExitCode signedOn = signOn(*broker, options.connection, codes); signedOn != kToolExitOk)
        return static_cast<ImportExitCode>(signedOn);
    if (const ToolExitCode opened = openContext(*broker, kImportContext, "tarvik-import");
        opened != kToolExitOk)
        return static_cast<ImportExitCode>(opened);
    if (const int signal = stopSignal())
        return static_cast<ImportExitCode>(kImportSignalBase + signal);

    std::unique_ptr<ImportRun> run;
    ImportProgress progress(stderr, ::isatty(STDERR_FILENO) == 1, [&run] {
        if (stopSignal() != 0)
            run->requestStop();
    });
    run = std::make_unique<ImportRun>(*broker, table, progress);
    ImportExitCode result;
    try {
        result = outcome(run->run());
    } catch (const std::exception& error) {
        // Whatever the run could not deal with, the statuses written so far are kept.
        printError(std::string("tarvik-import: the import run failed: ") + error.what());
        result = kImportBrokerError;
    }
    if (!save(table, path))
        return kImportFileError;
    return result;
}
