#include "ImportJob.h"

#include "ImportFile.h"
#include "ImportProgress.h"
#include "ImportRun.h"
#include "RecordTable.h"
#include "RunJournal.h"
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

// Checks the target and opens the file to be saved as a save does (a temporary file beside it),
// then drops it again.
bool canSave(const std::string& path) {
    QString reason;
    if (!isSaveTarget(pathText(path), &reason)) {
        printFileError(path, reason);
        return false;
    }
    QSaveFile file(pathText(path));
    if (!file.open(QIODevice::WriteOnly)) {
        printFileError(path, file.errorString());
        return false;
    }
    file.cancelWriting();
    return true;
}

// Saves, and lets go of the journal once its statuses are in the file.
ImportExitCode save(RecordTable& table, const std::string& path, RunJournal& journal, ImportExitCode result) {
    QString reason;
    if (!saveImportFile(table, pathText(path), &reason)) {
        printFileError(path, reason);
        if (journal.isOpen())
            printError("tarvik-import: the statuses of this run are kept in the journal " +
                       journal.path().toLocal8Bit().toStdString() + "; open FILE again to restore them");
        return kImportSaveFailed;
    }
    if (!journal.remove())
        printError("tarvik-import: " + journal.errorString().toLocal8Bit().toStdString());
    return result;
}

ImportExitCode outcome(const ImportRunResult& result) {
    if (const int signal = stopSignal(); signal != 0 && result.end == ImportRunResult::Stopped)
        return static_cast<ImportExitCode>(kImportSignalBase + signal);
    if (result.end == ImportRunResult::BrokerError)
        return kImportBrokerError;
    if (result.end == ImportRunResult::JournalError)
        return kImportJournalError;
    return result.counts.successful == result.counts.processed ? kImportOk : kImportNotAllImported;
}

} // namespace

ImportExitCode runImportJob(const ImportOptions& options, RecordTable& table, SignOnCodes& codes) {
    catchStopSignals();
    const std::string path = options.savePath();
    if (!canSave(path))
        return kImportFileError;
    // Nothing is sent that cannot be recorded.
    RunJournal journal(pathText(options.file));
    if (!journal.open()) {
        printError("tarvik-import: " + journal.errorString().toLocal8Bit().toStdString());
        return kImportJournalError;
    }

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
    run = std::make_unique<ImportRun>(*broker, table, progress, &journal);
    ImportExitCode result;
    try {
        result = outcome(run->run());
    } catch (const std::exception& error) {
        // Whatever the run could not deal with, the statuses written so far are kept.
        printError(std::string("tarvik-import: the import run failed: ") + error.what());
        result = kImportBrokerError;
    }
    return save(table, path, journal, result);
}
