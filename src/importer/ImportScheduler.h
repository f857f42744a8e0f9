#pragma once
// The import run over several sessions of one user at once, for links where the round trip and
// not the host is what takes the time. Each session is a broker of its own in a thread of its own
// (a call blocks its thread). The records the one-session run would send are handed, in file
// order, to whichever session is free; each session runs the run's per-record step
// (importRecordStep), so every verdict goes to its own record and to the journal as in ImportRun,
// and the end is ImportRun's: one set of counts, the end sort, runFinished. Records of one patient
// are sent one after the other, so that the host sees copies of an entry in file order.
//
// The table, the journal, the counts and the listener are only touched under one lock, which a
// session lets go of while its call is on the wire. The listener therefore sees one run from one
// thread at a time, but not always the same thread, and the table's signals come from the
// sessions' threads: the table must have no views while the run goes on.
//
// A session whose connection is lost leaves its record in flight with kNotKnownStatus (the host
// may hold it), counted as failed, and drops out; when none is left the run ends as a broker
// error. A stop request or a journal failure stops every session after its call under way.
#include "ImportRun.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ImportSession;
class QThread;

class ImportScheduler {
public:
    // Connects, signs on and opens the context of one session (0 to sessions - 1), in that
    // session's thread; false when it could not, having said why.
    using SessionOpener = std::function<bool(TRPCBroker& broker, int session)>;

    // sessions >= 1. The brokers are made here, in the calling thread, which must be the one
    // that later destroys the scheduler.
    ImportScheduler(int sessions, RecordTable& table, ImportRunListener& listener,
                    RunJournal* journal = nullptr);
    // Lets the sessions go (each says goodbye to the host in its own thread) and waits for them.
    ~ImportScheduler();
    ImportScheduler(const ImportScheduler&) = delete;
    ImportScheduler& operator=(const ImportScheduler&) = delete;

    // Opens the first session, then the others at once, and waits for them; true when each one
    // opened. Once.
    bool open(const SessionOpener& opener);
    // After a successful open: runs the records to one of ImportRun's ends. An exception other
    // than a broker error ends the run as a broker error does and is then thrown on. Once.
    ImportRunResult run();
    // From any thread, the listener's included: honoured after the calls under way.
    void requestStop() { stopRequested_ = true; }

private:
    enum class Phase { Opening, Running, Closing };

    void startSessions(int from, int to, const SessionOpener& opener);
    // Waits until that many sessions have tried; true when none failed.
    bool waitForOpened(int sessions);
    void sessionMain(int session, const SessionOpener& opener);
    void takeRecords(ImportSession& session, std::unique_lock<std::mutex>& lock);
    // Sends one record and applies its step; false when the session stops taking records.
    bool sendRecord(ImportSession& session, std::unique_lock<std::mutex>& lock, int record);
    QString patientKey(int record) const;
    // Counts and reports a step; false when the session drops out.
    bool applyStep(const ImportStep& step, int record);
    void markNotKnown(const ImportStep& step, int record);
    // Sends sessions still waiting after their opening home.
    void close();
    void joinSessions();

    RecordTable& table_;
    ImportRunListener& listener_;
    RunJournal* journal_;
    std::vector<std::unique_ptr<ImportSession>> sessions_;
    std::vector<std::unique_ptr<QThread>> threads_;
    std::atomic<bool> stopRequested_{false};

    // Guarded by mutex_: everything below, the table, the journal and the listener.
    std::mutex mutex_;
    std::condition_variable changed_;
    Phase phase_ = Phase::Opening;
    int opened_ = 0;
    int openFailed_ = 0;
    int live_ = 0;                          // sessions still taking records
    int next_ = 0;                          // the next record to look at
    std::vector<QString> patientsInFlight_; // one entry per call on the wire
    ImportRunResult result_;
    std::exception_ptr unexpected_;
};
