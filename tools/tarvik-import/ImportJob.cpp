#include "ImportJob.h"

#include "ImportDocument.h"
#include "ImportProgress.h"
#include "RecordTable.h"
#include "StopSignals.h"
#include "Terminal.h"
#include "TorvoLogin.h"
#include "Trpcb.h"
#include "RunReport.h"
#include "WorkbookFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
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
    ImportRunCounts counts = {};
};

// The run's end as an exit code; whatever the run could not deal with, the statuses written so
// far are kept.
template <typename Run>
JobEnd runRecords(Run&& run) {
    try {
        const ImportRunResult result = run();
        return {outcome(result), true, result.counts};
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

// One session, in this thread, as the desktop tool runs.
JobEnd runOneSession(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes) {
    // The broker's owner lets go of the connection (goodbye) when the job ends.
    auto broker = std::make_unique<TRPCBroker>();
    if (const ToolExitCode opened = openSession(*broker, options.connection, codes); opened != kToolExitOk)
        return notRun(opened);
    if (const int signal = stopSignal())
        return notRun(kImportSignalBase + signal);
    ImportProgress progress = progressFor(document);
    return runRecords([&] { return document.run(*broker, progress); });
}

// options.connections sessions of the same user at once, signed on with one copy of the codes each.
JobEnd runSessions(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes) {
    const auto sessions = static_cast<std::size_t>(options.connections);
    std::vector<SignOnCodes> sessionCodes(sessions, codes);
    WipeSecret(codes.accessCode);
    WipeSecret(codes.verifyCode);
    std::vector<ToolExitCode> opened(sessions, kToolExitOk);

    ImportProgress progress = progressFor(document);
    const bool allOpened = document.openSessions(options.connections, [&](TRPCBroker& broker, int session) {
        const auto index = static_cast<std::size_t>(session);
        opened[index] = openSession(broker, options.connection, sessionCodes[index]);
        return opened[index] == kToolExitOk;
    }, progress);
    if (!allOpened)
        return notRun(*std::find_if(opened.begin(), opened.end(),
                                    [](ToolExitCode code) { return code != kToolExitOk; }));
    if (const int signal = stopSignal())
        return notRun(kImportSignalBase + signal);
    return runRecords([&] { return document.runSessions(); });
}

// Where the records are saved: OUT, FILE, or for a workbook the import file beside it, which
// must not hold an earlier run's statuses (this run would replace them with its own).
std::optional<std::string> savePathFor(const ImportOptions& options) {
    if (options.out || !isWorkbookFile(pathText(options.file)))
        return options.savePath();
    const QString beside = importFileBeside(pathText(options.file));
    const std::string path = beside.toLocal8Bit().toStdString();
    if (QFileInfo::exists(beside)) {
        printError("tarvik-import: " + path +
                   " holds the statuses of an earlier run of this workbook: import that file to go on, or give -o OUT");
        return std::nullopt;
    }
    return path;
}

// The rejects file and the summary, from the statuses the run left.
ImportExitCode report(const ImportOptions& options, const RecordTable& table, const ImportRunCounts& counts,
                      ImportExitCode result) {
    if (options.rejects) {
        QString reason;
        if (!writeRejects(table, pathText(*options.rejects), &reason)) {
            printFileError(*options.rejects, reason.toLocal8Bit().toStdString());
            result = result == kImportOk || result == kImportNotAllImported ? kImportSaveFailed : result;
        }
    }
    if (options.summaryJson)
        print(runSummaryJson(counts, table), stdout);
    return result;
}

} // namespace

ImportExitCode runImportJob(const ImportOptions& options, ImportDocument& document, SignOnCodes& codes) {
    catchStopSignals();
    const std::optional<std::string> target = savePathFor(options);
    if (!target)
        return kImportFileError;
    const std::string& path = *target;
    for (const std::string& written : {path, options.rejects.value_or(path)}) {
        if (const Result<void> savable = document.checkSave(pathText(written)); !savable) {
            printFileError(written, savable.reason());
            return kImportFileError;
        }
    }
    // Nothing is sent that cannot be recorded.
    if (const Result<void> ready = document.prepareRun(); !ready) {
        printError("tarvik-import: " + ready.reason());
        return kImportJournalError;
    }
    const JobEnd end = options.connections == 1 ? runOneSession(options, document, codes)
                                                : runSessions(options, document, codes);
    if (!end.ran)
        return end.code;
    const ImportExitCode saved = save(document, path, end.code);
    if (saved != kImportSaveFailed && path != options.savePath())
        printError("tarvik-import: the records and their statuses are saved to " + path +
                   "; the workbook is left as it is");
    return report(options, document.table(), end.counts, saved);
}
