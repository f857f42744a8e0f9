#pragma once
// The import run: walks the records of a table from the top, sends each through the broker to
// "RQ W/L IMPORT API", writes the verdicts into IMPORT STATUS and keeps the counts. It ends at the
// last record, at the first record already "success", at a stop request (after the call under
// way) or at a broker error, and in every case sorts the records by the table's current sort so
// that a later run resumes with what is not imported yet. Each step is reported to a listener;
// the run knows nothing of widgets, so a window and a headless program run the same code.
#include "ImportRecord.h"
#include "WireConstants.h"

#include <QString>

#include <string>

class EBrokerError;
class RecordTable;
class TRPCBroker;

struct ImportRunCounts {
    int processed = 0; // records dealt with: sent, or refused here as unsendable
    int successful = 0;
    int failed = 0;
};

struct ImportRunResult {
    enum End { AllRecords, AtSuccess, Stopped, BrokerError };
    End end = AllRecords;
    ImportRunCounts counts;
    int records = 0;   // records when the run began
    int stoppedAt = 0; // at BrokerError: the record (from 1) whose call failed
    std::string error; // at BrokerError: the broker's message
};

class ImportRunListener {
public:
    virtual ~ImportRunListener() = default;
    virtual void runStarted(int records) { (void)records; }
    // Before the record's call: counts.processed already includes it.
    virtual void recordStarted(const ImportRunCounts& counts, int records) { (void)counts, (void)records; }
    // A success, before its status is written.
    virtual void recordImported(const QString& logLine) { (void)logLine; }
    virtual void recordFinished(int visited, int records, const ImportVerdict& verdict,
                                const ImportRunCounts& counts) {
        (void)visited, (void)records, (void)verdict, (void)counts;
    }
    // The call failed; the run ends next (sorted, runFinished).
    virtual void brokerFailed(const EBrokerError& error) { (void)error; }
    // After the end sort.
    virtual void runFinished(const ImportRunResult& result) { (void)result; }
};

class ImportRun {
public:
    ImportRun(TRPCBroker& broker, RecordTable& table, ImportRunListener& listener);

    // Runs to one of the ends. Sorting by a heading click is off while it runs and on again at
    // the end. Pending events are handled after each call and before the end sort (that is when a
    // stop request or an edit can come in); a nested run() is refused.
    ImportRunResult run();
    // Honoured after the call under way.
    void requestStop() { stopRequested_ = true; }
    bool running() const { return running_; }

private:
    ImportVerdict send(const ImportRecord& record);

    TRPCBroker& broker_;
    RecordTable& table_;
    ImportRunListener& listener_;
    bool stopRequested_ = false;
    bool running_ = false;
};

inline const std::string kImportProcedure = kWaitListImportProcedure;

// The cells of a record (counted from 0) that go into its import record.
ImportRecordCells importRecordCells(const RecordTable& table, int record);
// Whether the record counts as imported: a run ends when it reaches one.
bool isImportedRecord(const RecordTable& table, int record);

// "processing record n of m".
QString progressText(int processed, int records);
// "n Processed n Successful n Failed".
QString countsText(const ImportRunCounts& counts);
// The status text at the end: the counts, and after a broker error where the run stopped.
QString endText(const ImportRunResult& result);
