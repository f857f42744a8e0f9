#include "ImportRun.h"

#include "Events.h"
#include "Rpcberr.h"
#include "Trpcb.h"

#include <stdexcept>

namespace {

enum Column { Patient = 0, Institution = 1, Type = 2, Modifier = 3, DesiredDate = 4, ImportStatus = 5 };

ImportRecordCells cellsOf(const ImportRunTable& table, int record) {
    return {table.cell(record, Patient), table.cell(record, Institution), table.cell(record, Type),
            table.cell(record, Modifier), table.cell(record, DesiredDate)};
}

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

ImportRun::ImportRun(TRPCBroker& broker, ImportRunTable& table, ImportRunListener& listener)
    : broker_(broker), table_(table), listener_(listener) {}

ImportVerdict ImportRun::send(const ImportRecord& record) {
    broker_.setRemoteProcedure(kImportProcedure);
    TParamRecord& param = broker_.Param()[0];
    param.Value = record.bytes;
    param.ParamType = ptLiteral;
    // The reply itself, not Results: with ClearResults off, Results would still begin with
    // the first reply of the run.
    std::vector<std::string> reply;
    broker_.CallToList(reply);
    return readImportReply(reply);
}

ImportRunResult ImportRun::run() {
    if (running_)
        throw std::logic_error("an import run is already under way");
    RunningScope scope(running_);
    stopRequested_ = false;

    ImportRunResult result;
    result.records = table_.recordCount();
    listener_.runStarted(result.records);
    ImportRunCounts& counts = result.counts;

    for (int record = 0; record < result.records; ++record) {
        // Edits between calls cannot remove records, but a shorter table must not be read past.
        if (stopRequested_ || record >= table_.recordCount()) {
            result.end = ImportRunResult::Stopped;
            break;
        }
        if (table_.cell(record, ImportStatus) == kImportedStatus) {
            result.end = ImportRunResult::AtSuccess;
            break;
        }
        const ImportRecordCells cells = cellsOf(table_, record);
        const ImportRecord importRecord = buildImportRecord(cells);
        ++counts.processed;
        listener_.recordStarted(counts, table_.recordCount());

        ImportVerdict verdict;
        if (importRecord.sendable()) {
            try {
                verdict = send(importRecord);
            } catch (const EBrokerError& error) {
                result.end = ImportRunResult::BrokerError;
                result.stoppedAt = record + 1;
                result.error = error.Message;
                listener_.brokerFailed(error);
                break;
            }
            processMessages();
        } else {
            verdict = unsendableVerdict(importRecord);
        }

        if (verdict.kind == ImportVerdict::Imported) {
            ++counts.successful;
            listener_.recordImported(importedLogLine(cells));
        } else if (verdict.kind == ImportVerdict::Refused) {
            ++counts.failed;
        }
        if (verdict.kind != ImportVerdict::NoVerdict)
            table_.setCell(record, ImportStatus, verdict.status());
        listener_.recordFinished(record + 1, result.records, verdict, counts);
    }

    processMessages();
    table_.sortRecords();
    listener_.runFinished(result);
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
    if (result.end != ImportRunResult::BrokerError)
        return counts;
    return counts + QStringLiteral(" - connection lost at record %1; whether the host stored it is not known")
                        .arg(result.stoppedAt);
}
