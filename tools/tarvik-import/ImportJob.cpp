#include "ImportJob.h"

#include "HeaderLines.h"
#include "ImportFile.h"
#include "ImportProgress.h"
#include "ImportRun.h"
#include "ImportScheduler.h"
#include "RecordTable.h"
#include "RunJournal.h"
#include "StopSignals.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

#include <QSaveFile>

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

// The run's end as an exit code; whatever the run could not deal with, the statuses written so
// far are kept.
template <typename Run>
JobEnd runRecords(Run& run) {
    try {
        return {outcome(run.run()), true};
    } catch (const std::exception& error) {
        printError(std::string("tarvik-import: the import run failed: ") + error.what());
        return {kImportBrokerError, true};
    }
}

JobEnd notRun(int code) {
    return {static_cast<ImportExitCode>(code), false};
}

// Stops the run after the call under way once a stop signal came.
ImportProgress progressFor(const ImportOptions& options, const std::function<void()>& requestStop) {
    const ImportProgress::Style style = options.verbosity == ImportOptions::Quiet ? ImportProgress::Quiet
                                        : takesEscapeSequences(stderr)            ? ImportProgress::Bar
                                                                                  : ImportProgress::Lines;
    return ImportProgress(stderr, style, [requestStop] {
        if (stopSignal() != 0)
            requestStop();
    });
}

// One session, in this thread, as the desktop tool runs.
JobEnd runOneSession(const ImportOptions& options, RecordTable& table, SignOnCodes& codes,
                     RunJournal& journal) {
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    if (const ToolExitCode opened = openSession(*broker, options.connection, codes); opened != kToolExitOk)
        return notRun(opened);
    if (const int signal = stopSignal())
        return notRun(kImportSignalBase + signal);
    std::unique_ptr<ImportRun> run;
    ImportProgress progress = progressFor(options, [&run] { run->requestStop(); });
    run = std::make_unique<ImportRun>(*broker, table, progress, &journal);
    return runRecords(*run);
}

// options.connections sessions of the same user at once, signed on with one copy of the codes each.
JobEnd runSessions(const ImportOptions& options, RecordTable& table, SignOnCodes& codes,
                   RunJournal& journal) {
    const auto sessions = static_cast<std::size_t>(options.connections);
    std::vector<SignOnCodes> sessionCodes(sessions, codes);
    WipeSecret(codes.accessCode);
    WipeSecret(codes.verifyCode);
    std::vector<ToolExitCode> opened(sessions, kToolExitOk);

    std::unique_ptr<ImportScheduler> scheduler;
    ImportProgress progress = progressFor(options, [&scheduler] { scheduler->requestStop(); });
    scheduler = std::make_unique<ImportScheduler>(options.connections, table, progress, &journal);
    const bool allOpened = scheduler->open([&](TRPCBroker& broker, int session) {
        const auto index = static_cast<std::size_t>(session);
        opened[index] = openSession(broker, options.connection, sessionCodes[index]);
        return opened[index] == kToolExitOk;
    });
    if (!allOpened)
        return notRun(*std::find_if(opened.begin(), opened.end(),
                                    [](ToolExitCode code) { return code != kToolExitOk; }));
    if (const int signal = stopSignal())
        return notRun(kImportSignalBase + signal);
    return runRecords(*scheduler);
}

} // namespace

ImportExitCode runImportJob(const ImportOptions& options, RecordTable& table, SignOnCodes& codes,
                            const HeaderLines& header) {
    catchStopSignals();
    const std::string path = options.savePath();
    if (!canSave(path))
        return kImportFileError;
    // Nothing is sent that cannot be recorded.
    RunJournal journal(pathText(options.journalFile()));
    if (!journal.open()) {
        printError("tarvik-import: " + journal.errorString().toLocal8Bit().toStdString());
        return kImportJournalError;
    }
    const JobEnd end = options.connections == 1 ? runOneSession(options, table, codes, journal)
                                                : runSessions(options, table, codes, journal);
    if (!end.ran)
        return end.code;
    header.putBack(table);
    return save(table, path, journal, end.code);
}
