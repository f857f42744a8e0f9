#include "ImportRun.h"

#include "Events.h"
#include "RecordTable.h"
#include "Rpcberr.h"
#include "Trpcb.h"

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

ImportRun::ImportRun(TRPCBroker& broker, RecordTable& table, ImportRunListener& listener)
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
    table_.setSortingEnabled(false);

    ImportRunResult result;
    result.records = table_.rowCount();
    listener_.runStarted(result.records);
    ImportRunCounts& counts = result.counts;

    for (int record = 0; record < result.records; ++record) {
        // Edits between calls cannot remove records, but a shorter table must not be read past.
        if (stopRequested_ || record >= table_.rowCount()) {
            result.end = ImportRunResult::Stopped;
            break;
        }
        if (isImportedRecord(table_, record)) {
            result.end = ImportRunResult::AtSuccess;
            break;
        }
        const ImportRecordCells cells = importRecordCells(table_, record);
        const ImportRecord importRecord = buildImportRecord(cells);
        ++counts.processed;
        listener_.recordStarted(counts, table_.rowCount());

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
            table_.setText(record, ImportStatusColumn, verdict.status());
        listener_.recordFinished(record + 1, result.records, verdict, counts);
    }

    processMessages();
    table_.setSortingEnabled(true);
    table_.sortByCurrent();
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
