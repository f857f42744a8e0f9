#pragma once
// The import run: walks the records of a table from the top, sends each one not yet "success"
// through the broker to "RQ W/L IMPORT API", writes the verdicts into IMPORT STATUS and keeps the
// counts. With a journal, every call and verdict is on disk before the run goes on (RunJournal.h).
// It ends after the last record, at a stop request (after the call under way), at a broker error
// or when the journal cannot be written, and in every case sorts the records by the table's
// current sort. Each step is reported to a listener; the run knows nothing of widgets, so a window
// and a headless program run the same code.
#include "ImportRecord.h"
#include "Rpcberr.h"
#include "WireConstants.h"

#include <QString>

#include <optional>
#include <string>

class RecordTable;
class RunJournal;
class TRPCBroker;

struct ImportRunCounts {
    int processed = 0; // records dealt with: sent, or refused here as unsendable
    int successful = 0;
    int failed = 0;
};

struct ImportRunResult {
    enum End { AllRecords, Stopped, BrokerError, JournalError };
    End end = AllRecords;
    ImportRunCounts counts;
    int records = 0;   // records when the run began
    int stoppedAt = 0; // at BrokerError: the record (from 1) whose call failed
    std::string error; // at BrokerError: the broker's message; at JournalError: the journal's
    // At BrokerError: the connection is gone (else the host answered with an error, or the
    // program failed).
    bool connectionLost = false;
};

// One record through one broker: what a run does for each record not imported yet, apart from
// counting and reporting, so that records can be handed to several brokers sharing one journal.
// The call is journalled before it is made and its verdict before the step returns; a record that
// cannot be sent gets its refusal without a call (and without the journal).
struct ImportStep {
    enum Outcome {
        Answered,       // the host's verdict is in the table (NoVerdict: the status stays)
        Unsendable,     // refused here; verdict says why
        ConnectionLost, // the call failed; brokerError says how, the record keeps its status
        JournalFailed,  // the journal could not be written; nothing was sent after that
    };
    Outcome outcome = Answered;
    ImportRecordCells cells;
    ImportVerdict verdict;
    std::optional<EBrokerError> brokerError;
    bool connectionGone = false; // at ConnectionLost: the broker is no longer connected
    QString journalError;
};
// journal may be null (no journal).
ImportStep importRecordStep(TRPCBroker& broker, RecordTable& table, int record, RunJournal* journal);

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

// What an answered, refused or unsendable record adds to a run: its count, a success's log line,
// the end of the run when the journal could not be written, and the listener's word that the
// record is done.
void accountStep(const ImportStep& step, int record, ImportRunResult& result, ImportRunListener& listener);
// Ends a run that was going (or stopping) at a journal that could not be written; an end for
// another reason stands.
void endAtJournalFailure(ImportRunResult& result, const QString& error);

class ImportRun {
public:
    // journal, when given, is opened when the run begins and synced at its end.
    ImportRun(TRPCBroker& broker, RecordTable& table, ImportRunListener& listener,
              RunJournal* journal = nullptr);

    // Runs to one of the ends. Sorting by a heading click is off while it runs and on again at
    // the end. Pending events are handled after each call and before the end sort (that is when a
    // stop request or an edit can come in); a nested run() is refused. An exception other than a
    // broker error ends the run as a broker error does (sorted, runFinished) and is then thrown on.
    ImportRunResult run();
    // Honoured after the call under way.
    void requestStop() { stopRequested_ = true; }
    bool running() const { return running_; }

private:
    TRPCBroker& broker_;
    RecordTable& table_;
    ImportRunListener& listener_;
    RunJournal* journal_;
    bool stopRequested_ = false;
    bool running_ = false;
};

inline const std::string kImportProcedure = kWaitListImportProcedure;

// The cells of a record (counted from 0) that go into its import record.
ImportRecordCells importRecordCells(const RecordTable& table, int record);
// Whether the record counts as imported: a run passes over it.
bool isImportedRecord(const RecordTable& table, int record);

// "processing record n of m".
QString progressText(int processed, int records);
// "n Processed n Successful n Failed".
QString countsText(const ImportRunCounts& counts);
// The status text at the end: the counts, and after a broker error or a journal failure why the
// run stopped.
QString endText(const ImportRunResult& result);
