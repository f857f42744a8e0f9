#include "ImportRun.h"

#include "Events.h"
#include "RecordTable.h"
#include "Rpcberr.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <exception>
#include <stdexcept>

namespace {

// Clears the running flag however the run is left.
class RunningScope {
public:
    explicit RunningScope(bool& running) : running_(running) { running_ = true; }
    ~RunningScope() { running_ = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& running_;
};

} // namespace

ImportRecordCells importRecordCells(const RecordTable& table, int record) {
    return {table.text(record, PatientColumn), table.text(record, InstitutionColumn),
            table.text(record, TypeColumn), table.text(record, TypeModifierColumn),
            table.text(record, DesiredDateColumn)};
}

bool isImportedRecord(const RecordTable& table, int record) {
    // "success" has the same bytes in every encoding a file is read in: no need to decode.
    return table.data().cell(record, ImportStatusColumn) == QByteArrayView("success");
}

ImportRun::ImportRun(TRPCBroker& broker, RecordTable& table, ImportRunListener& listener, RunJournal* journal)
    : broker_(broker), table_(table), listener_(listener), journal_(journal) {}

namespace {

ImportVerdict send(TRPCBroker& broker, const ImportRecord& record) {
    broker.setRemoteProcedure(kImportProcedure);
    TParamRecord& param = broker.Param()[0];
    param.Value = record.bytes;
    param.ParamType = ptLiteral;
    // The reply itself, not Results: with ClearResults off, Results would still begin with
    // the first reply of the run.
    std::vector<std::string> reply;
    broker.CallToList(reply);
    return readImportReply(reply);
}

} // namespace

ImportStep importRecordStep(TRPCBroker& broker, RecordTable& table, int record, RunJournal* journal) {
    ImportStep step;
    step.cells = importRecordCells(table, record);
    const ImportRecord importRecord = buildImportRecord(step.cells);
    if (!importRecord.sendable()) {
        step.outcome = ImportStep::Unsendable;
        step.verdict = unsendableVerdict(importRecord);
        table.setText(record, ImportStatusColumn, step.verdict.status());
        return step;
    }
    const std::uint64_t hash = journal ? cellsHash(step.cells) : 0;
    if (journal && !journal->sending(record, hash)) {
        step.outcome = ImportStep::JournalFailed;
        step.journalError = journal->errorString();
        return step;
    }
    const QString statusBefore = table.text(record, ImportStatusColumn);
    try {
        step.verdict = settledVerdict(statusBefore, send(broker, importRecord));
    } catch (const EBrokerError& error) {
        step.outcome = ImportStep::ConnectionLost;
        step.brokerError = error;
        step.connectionGone = !broker.Connected();
        return step;
    }
    const bool hasStatus = step.verdict.kind != ImportVerdict::NoVerdict;
    if (hasStatus)
        table.setText(record, ImportStatusColumn, step.verdict.status());
    if (journal && !(hasStatus ? journal->verdict(record, hash, step.verdict.status())
                               : journal->noVerdict(record, hash))) {
        step.outcome = ImportStep::JournalFailed;
        step.journalError = journal->errorString();
    }
    return step;
}

void accountStep(const ImportStep& step, int record, ImportRunResult& result, ImportRunListener& listener) {
    ImportRunCounts& counts = result.counts;
    if (step.verdict.kind == ImportVerdict::Imported) {
        ++counts.successful;
        listener.recordImported(importedLogLine(step.cells));
    } else if (step.verdict.kind == ImportVerdict::Refused) {
        ++counts.failed;
    }
    if (step.outcome == ImportStep::JournalFailed)
        endAtJournalFailure(result, step.journalError);
    listener.recordFinished(record + 1, result.records, step.verdict, counts);
}

void endAtJournalFailure(ImportRunResult& result, const QString& error) {
    if (result.end != ImportRunResult::AllRecords && result.end != ImportRunResult::Stopped)
        return;
    result.end = ImportRunResult::JournalError;
    result.error = error.toStdString();
}

ImportRunResult ImportRun::run() {
    if (running_)
        throw std::logic_error("an import run is already under way");
    RunningScope scope(running_);
    stopRequested_ = false;
    table_.setSortingEnabled(false);

    ImportRunResult result;
    result.records = table_.rowCount();
    ImportRunCounts& counts = result.counts;
    std::exception_ptr unexpected;
    int record = 0;
    const auto journalFailed = [&result](const QString& error) {
        result.end = ImportRunResult::JournalError;
        result.error = error.toStdString();
    };

    try {
        listener_.runStarted(result.records);
        if (journal_ && !journal_->open())
            journalFailed(journal_->errorString());
        for (; record < result.records && result.end == ImportRunResult::AllRecords; ++record) {
            // Edits between calls cannot remove records, but a shorter table must not be read past.
            if (stopRequested_ || record >= table_.rowCount()) {
                result.end = ImportRunResult::Stopped;
                break;
            }
            if (isImportedRecord(table_, record))
                continue;
            ++counts.processed;
            listener_.recordStarted(counts, table_.rowCount());

            const ImportStep step = importRecordStep(broker_, table_, record, journal_);
            if (step.outcome == ImportStep::ConnectionLost) {
                result.end = ImportRunResult::BrokerError;
                result.stoppedAt = record + 1;
                result.error = step.brokerError->Message;
                result.connectionLost = step.connectionGone;
                listener_.brokerFailed(*step.brokerError);
                break;
            }
            if (step.outcome != ImportStep::Unsendable)
                processMessages();
            accountStep(step, record, result, listener_);
        }
        processMessages();
    } catch (...) {
        // Whatever it is, the run ends as at a broker error, and its caller learns what it was.
        unexpected = std::current_exception();
        result.end = ImportRunResult::BrokerError;
        result.stoppedAt = record + 1;
    }

    if (journal_ && !journal_->sync() && result.end != ImportRunResult::JournalError)
        journalFailed(journal_->errorString());
    table_.setSortingEnabled(true);
    table_.sortByCurrent();
    listener_.runFinished(result);
    if (unexpected)
        std::rethrow_exception(unexpected);
    return result;
}

QString progressText(int processed, int records) {
    return QStringLiteral("processing record %1 of %2").arg(processed).arg(records);
}

QString countsText(const ImportRunCounts& counts) {
    return QStringLiteral("%1 Processed %2 Successful %3 Failed")
        .arg(counts.processed)
        .arg(counts.successful)
        .arg(counts.failed);
}

QString endText(const ImportRunResult& result) {
    const QString counts = countsText(result.counts);
    if (result.end == ImportRunResult::JournalError)
        return counts + QStringLiteral(" - stopped: ") + QString::fromStdString(result.error);
    if (result.end != ImportRunResult::BrokerError)
        return counts;
    // An error the host answered with, or one of this program, stops the run as a lost connection
    // does, but must not be called one.
    return counts +
           (result.connectionLost ? QStringLiteral(" - connection lost at record %1")
                                  : QStringLiteral(" - stopped by an error at record %1"))
               .arg(result.stoppedAt) +
           QStringLiteral("; whether the host stored it is not known");
}
