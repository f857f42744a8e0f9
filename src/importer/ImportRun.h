#pragma once
// The import run: walks the records of a table from the top, sends each one not yet "success"
// to "RQ W/L IMPORT API", writes the verdicts into IMPORT STATUS and keeps the counts. With a
// journal, every call and verdict is on disk before the run goes on (RunJournal.h).
//
// One core for one session and for several. Each worker takes records in three steps: it
// prepares the next record while it holds the table (cells, import record, the journal's send
// line), makes the call without holding it, and applies the verdict while it holds the table
// again (status, counts, log line, journal, listener). One worker is the desktop tool's run; K
// workers keep K records under way over K sessions of the same user, records of one patient one
// after the other, so that the host sees them in file order and the verdicts are one session's.
// Each way a run ends is one rule, whatever K is: after the last record, at a stop request or a
// journal that cannot be written (after the calls under way), at a broker error (the record
// keeps its status, the calls under way are answered, nothing more is sent). The end sorts the
// records by the table's current sort and names the failed record as it then stands.
//
// What holding the table means is the owner's (ImportRunLock): a mutex for a table nobody else
// looks at, the window's own thread for a table that a grid shows. The listener is only called
// while the table is held.
#include "ImportRecord.h"
#include "Rpcberr.h"
#include "WireConstants.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordTable;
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
    int records = 0; // records when the run began
    int stoppedAt =
        0; // at BrokerError: the record (from 1) whose call failed, as the grid shows it after the end sort
    QString stoppedPatient; // and its PATIENT
    std::string error;      // at BrokerError: the broker's message; at JournalError: the journal's
    // At BrokerError: the connection is gone (else the host answered with an error, or the
    // program failed).
    bool connectionLost = false;
    int sessions = 1;        // sessions that took records
    int sessionsWanted = 1;  // sessions asked for
    QString sessionsLeftOut; // why the others could not be opened; empty when all were
};

// What a run writes before each call and after each verdict (RunJournal).
class ImportRunJournal {
public:
    virtual ~ImportRunJournal() = default;
    virtual bool open() = 0;
    virtual bool sending(int record, std::uint64_t hash) = 0;
    virtual bool verdict(int record, std::uint64_t hash, const QString& status) = 0;
    virtual bool noVerdict(int record, std::uint64_t hash) = 0;
    virtual bool sync() = 0;
    virtual const QString& errorString() const = 0;
    // Workers wait for their send line to reach the disk before the call goes out, outside the
    // run's hold, so that one sync can serve several and none is made while the table is held.
    virtual void setSyncedByCaller(bool byCaller) { (void)byCaller; }
    virtual void awaitDurable() {}
};

class ImportRunListener {
public:
    virtual ~ImportRunListener() = default;
    virtual void runStarted(int records) { (void)records; }
    // Before the record's call: counts.processed already includes it. record counts from 0.
    virtual void recordStarted(const ImportRunCounts& counts, int records, int record) {
        (void)counts, (void)records, (void)record;
    }
    // A success, before its status is written.
    virtual void recordImported(const QString& logLine) { (void)logLine; }
    virtual void recordFinished(int visited, int records, const ImportVerdict& verdict,
                                const ImportRunCounts& counts) {
        (void)visited, (void)records, (void)verdict, (void)counts;
    }
    // The call failed; the run ends next (sorted, runFinished).
    virtual void brokerFailed(const EBrokerError& error) { (void)error; }
    // A further session could not be opened and is left out; the run goes on without it.
    virtual void sessionLeftOut(int session, const QString& reason) { (void)session, (void)reason; }
    // After the end sort.
    virtual void runFinished(const ImportRunResult& result) { (void)result; }
};

// How the run holds the table: step runs while nobody else touches the table, the journal or the
// listener. It may run on another thread than the caller's, which waits for it; what it throws
// comes out of hold.
class ImportRunLock {
public:
    virtual ~ImportRunLock() = default;
    virtual void hold(const std::function<void()>& step) = 0;
};

// The brokers of a run. The first is open already and is the one worker of a one-session run;
// the further ones are opened by their own workers, in those workers' threads.
class ImportSessions {
public:
    virtual ~ImportSessions() = default;
    virtual TRPCBroker& first() = 0;
    // Sessions wanted, the first included (at least 1).
    virtual int wanted() const { return 1; }
    // Opens further session (1 to wanted() - 1) in the calling thread, which is that session's
    // worker: connected, signed on and in the context. nullptr when it could not, with why; turnedAway
    // when the host did not let it in at the door, so that a later try may succeed.
    virtual TRPCBroker* open(int session, QString& why, bool& turnedAway) {
        (void)session, (void)turnedAway;
        why = QStringLiteral("no further sessions");
        return nullptr;
    }
    // The worker of a further session is done with it (called in that worker's thread, also after
    // a failed open).
    virtual void close(int session) { (void)session; }
};

// One session, open already: the run of the desktop tool as it always was.
class OneSession : public ImportSessions {
public:
    explicit OneSession(TRPCBroker& broker) : broker_(broker) {}
    TRPCBroker& first() override { return broker_; }

private:
    TRPCBroker& broker_;
};

// Sessions sign on at most this many at once: a host admits only so many connections that have
// not signed on yet from one address.
constexpr int kSignOnStep = 8;

class ImportRun {
public:
    explicit ImportRun(RecordTable& table);
    ~ImportRun();
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    // Runs to one of the ends in the calling thread (the first session's worker) and threads of
    // the further sessions, which are gone when it returns. Sorting by a heading click is off
    // while it runs and on again at the end. A nested or concurrent run() is refused. An exception
    // other than a broker error ends the run as a broker error does (sorted, runFinished) and is
    // then thrown on. journal may be null (no journal); lock null: a mutex of the run's own.
    ImportRunResult run(ImportSessions& sessions, ImportRunListener& listener,
                        ImportRunJournal* journal = nullptr, ImportRunLock* lock = nullptr);
    // One session, open already.
    ImportRunResult run(TRPCBroker& broker, ImportRunListener& listener, ImportRunJournal* journal = nullptr);
    // From any thread while a run is under way: honoured after the calls under way. Asked for
    // while no run is, it does nothing.
    void requestStop();
    bool running() const { return running_; }

private:
    struct Prepared;
    enum class Take { Record, Wait, Done };

    void worker(TRPCBroker& broker);
    void call(TRPCBroker& broker, Prepared& next);
    void furtherSession(ImportSessions& sessions, int session);
    TRPCBroker* openSession(ImportSessions& sessions, int session);
    bool stopping() const;
    Take prepare(Prepared& next);
    void apply(Prepared& done);
    void endAt(ImportRunResult::End end, const std::string& error);
    void failUnexpectedly(int record);
    void finish();
    void waitForChange(std::uint64_t seen);
    void changed();
    QString patientKey(int record) const;

    RecordTable& table_;
    // Of the run under way.
    ImportRunListener* listener_ = nullptr;
    ImportRunJournal* journal_ = nullptr;
    std::unique_ptr<ImportRunLock> ownLock_;
    ImportRunLock* lock_ = nullptr;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};         // the run's end is decided
    std::atomic<bool> noMoreRecords_{false}; // every record is handed out

    // While the table is held: the run's state.
    ImportRunResult result_;
    int next_ = 0;
    int failedRecord_ = -1; // at BrokerError: the record (from 0) before the end sort
    std::vector<QString> patientsInFlight_;
    std::exception_ptr unexpected_;

    // Workers waiting for a record of a patient in flight, or for a turn to sign on.
    std::mutex waitMutex_;
    std::condition_variable waitChanged_;
    std::uint64_t generation_ = 0;
    int signingOn_ = 0;
};

// The cells of a record (counted from 0) that go into its import record.
ImportRecordCells importRecordCells(const RecordTable& table, int record);
// Whether the record counts as imported: a run passes over it.
bool isImportedRecord(const RecordTable& table, int record);

// "processing record n of m".
QString progressText(int processed, int records);
// "n Processed n Successful n Failed".
QString countsText(const ImportRunCounts& counts);
// The status text at the end: the counts, and after a broker error or a journal failure why the
// run stopped, and the sessions left out.
QString endText(const ImportRunResult& result);
