#include "ImportJob.h"

#include "FurtherSessions.h"
#include "ImportDocument.h"
#include "ImportProgress.h"
#include "StopSignals.h"
#include "Terminal.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace {

void printFileError(const std::string& path, const std::string& reason) {
    printError("tarvik-import: Cannot Create file " + path + ": " + reason);
}

QString pathText(const std::string& path) {
    return QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size()));
}

// Saves, and lets go of the journal once its statuses are in the file.
ImportExitCode save(ImportDocument& document, const std::string& path, ImportExitCode result) {
    QString journalProblem;
    if (const Result<void> saved = document.save(pathText(path), &journalProblem); !saved) {
        printFileError(path, saved.reason());
        if (document.journal() && document.journal()->isOpen())
            printError("tarvik-import: the statuses of this run are kept in the journal " +
                       document.journal()->path().toLocal8Bit().toStdString() + "; open FILE again to restore them");
        return kImportSaveFailed;
    }
    if (!journalProblem.isEmpty())
        printError("tarvik-import: " + journalProblem.toLocal8Bit().toStdString());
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
JobEnd runRecords(Run&& run) {
    try {
        return {outcome(run()), true};
    } catch (const std::exception& error) {
        printError(std::string("tarvik-import: the import run failed: ") + error.what());
        return {kImportBrokerError, true};
    }
}

JobEnd notRun(int code) {
    return {static_cast<ImportExitCode>(code), false};
}

// Stops the run after the call under way once a stop signal came.
ImportProgress progressFor(ImportDocument& document) {
    return ImportProgress(stderr, os::isTerminal(stderr), [&document] {
        if (stopSignal() != 0)
            document.requestStop();
    });
}

// The first session signs on alone, in this thread (codes that are wrong fail once, not once per
// session, and the host locks a user out after a few failures); with --connections K the run opens
// the K - 1 others itself, with a copy of the codes that goes when the run ends.
JobEnd runSessions(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes) {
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
    ImportProgress progress = progressFor(document);
    return runRecords([&] { return document.run(sessions, progress); });
}

} // namespace

ImportExitCode runImportJob(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes) {
    catchStopSignals();
    const std::string path = options.savePath();
    if (const Result<void> savable = document.checkSave(pathText(path)); !savable) {
        printFileError(path, savable.reason());
        return kImportFileError;
    }
    // Nothing is sent that cannot be recorded.
    if (const Result<void> ready = document.prepareRun(); !ready) {
        printError("tarvik-import: " + ready.reason());
        return kImportJournalError;
    }
    const JobEnd end = runSessions(options, document, codes);
    return end.ran ? save(document, path, end.code) : end.code;
}
