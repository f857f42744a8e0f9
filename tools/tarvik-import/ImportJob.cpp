#include "ImportJob.h"

#include "ImportFile.h"
#include "ImportProgress.h"
#include "ImportRun.h"
#include "FurtherSessions.h"
#include "RecordTable.h"
#include "RunJournal.h"
#include "StopSignals.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

#include <QSaveFile>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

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

// Signs on and opens the context. kToolExitOk or the exit code of the failure, printed.
ToolExitCode openSession(TRPCBroker& broker, const ConnectionOptions& connection, SignOnCodes& codes) {
    if (const ToolExitCode signedOn = signOn(broker, connection, codes); signedOn != kToolExitOk)
        return signedOn;
    return openContext(broker, kImportContext, "tarvik-import");
}

// How a job ended: with a run, whose records are to be saved, or before one began.
struct JobEnd {
    ImportExitCode code;
    bool ran;
};

JobEnd notRun(int code) {
    return {static_cast<ImportExitCode>(code), false};
}

// Stops the run after the call under way once a stop signal came.
ImportProgress progressFor(const std::function<void()>& requestStop) {
    return ImportProgress(stderr, ::isatty(STDERR_FILENO) == 1, [requestStop] {
        if (stopSignal() != 0)
            requestStop();
    });
}

// The first session signs on alone, in this thread (codes that are wrong fail once, not once per
// session, and the host locks a user out after a few failures); with --connections K the run opens
// the K - 1 others itself, with a copy of the codes that goes when the run ends.
JobEnd runSessions(const ImportOptions& options, RecordTable& table, SignOnCodes& codes, RunJournal& journal) {
    SignOnCodes further = options.connections > 1 ? codes : SignOnCodes{};
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    const ToolExitCode opened = openSession(*broker, options.connection, codes);
    FurtherSessions sessions(*broker, options.connections, kImportContext, std::move(further.accessCode),
                             std::move(further.verifyCode));
    if (opened != kToolExitOk)
        return notRun(opened);
    if (const int signal = stopSignal())
        return notRun(kImportSignalBase + signal);
    ImportRun run(table);
    ImportProgress progress = progressFor([&run] { run.requestStop(); });
    try {
        return {outcome(run.run(sessions, progress, &journal)), true};
    } catch (const std::exception& error) {
        printError(std::string("tarvik-import: the import run failed: ") + error.what());
        return {kImportBrokerError, true};
    }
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
    const JobEnd end = runSessions(options, table, codes, journal);
    return end.ran ? save(table, path, journal, end.code) : end.code;
}
