#include "ImportRun.h"

#include "RecordTable.h"
#include "Rpcberr.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace {

// A table nobody else looks at: one worker at a time.
class MutexRunLock : public ImportRunLock {
public:
    void hold(const std::function<void()>& step) override {
        const std::lock_guard lock(mutex_);
        step();
    }

private:
    std::mutex mutex_;
};

// A session the host turned away at the door is tried again this often, a little later each time,
// while the sessions signing on meanwhile take their places.
constexpr int kSignOnTries = 6;
constexpr std::chrono::milliseconds kSignOnPause{200};

} // namespace

// One record on its way: what prepare found, then what the call brought.
struct ImportRun::Prepared {
    int record = -1;
    ImportRecordCells cells;
    ImportRecord importRecord;
    std::uint64_t hash = 0;
    QString patient;
    QString statusBefore;
    ImportVerdict verdict;
    std::optional<EBrokerError> brokerError;
    bool connectionGone = false;
    std::exception_ptr unexpected;
};

ImportRecordCells importRecordCells(const RecordTable& table, int record) {
    return {table.text(record, PatientColumn), table.text(record, InstitutionColumn),
            table.text(record, TypeColumn), table.text(record, TypeModifierColumn),
            table.text(record, DesiredDateColumn)};
}

// The match is exact: an empty status, "Success" or one beginning "Failed - " makes the record go
// to the host again.
bool isImportedRecord(const RecordTable& table, int record) {
    // "success" has the same bytes in every encoding a file is read in: no need to decode.
    return table.data().cell(record, ImportStatusColumn) == QByteArrayView("success");
}

ImportRun::ImportRun(RecordTable& table) : table_(table), ownLock_(std::make_unique<MutexRunLock>()) {}

ImportRun::~ImportRun() = default;

void ImportRun::requestStop() {
    if (!running_)
        return; // a stop is for the run under way, never for the next one
    stopRequested_ = true;
    changed();
}

ImportRunResult ImportRun::run(TRPCBroker& broker, ImportRunListener& listener, ImportRunJournal* journal) {
    OneSession session(broker);
    return run(session, listener, journal);
}

ImportRunResult ImportRun::run(ImportSessions& sessions, ImportRunListener& listener,
                               ImportRunJournal* journal, ImportRunLock* lock) {
    if (running_.exchange(true))
        throw std::logic_error("an import run is already under way");
    struct Running {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{running_};
    stopRequested_ = false;
    listener_ = &listener;
    journal_ = journal;
    lock_ = lock ? lock : ownLock_.get();
    ended_ = false;
    noMoreRecords_ = false;
    result_ = ImportRunResult();
    next_ = 0;
    failedRecord_ = -1;
    patientsInFlight_.clear();
    unexpected_ = nullptr;
    signingOn_ = 0;

    lock_->hold([&] {
        try {
            table_.setSortingEnabled(false);
            result_.records = table_.rowCount();
            result_.sessionsWanted = std::max(1, sessions.wanted());
            listener_->runStarted(result_.records);
            if (journal_ && !journal_->open())
                endAt(ImportRunResult::JournalError, journal_->errorString().toStdString());
            if (journal_)
                journal_->setSyncedByCaller(true);
        } catch (...) {
            failUnexpectedly(-1);
        }
    });

    std::vector<std::unique_ptr<QThread>> further;
    if (!ended_)
        for (int session = 1; session < result_.sessionsWanted; ++session) {
            further.emplace_back(
                QThread::create([this, &sessions, session] { furtherSession(sessions, session); }));
            further.back()->start();
        }
    worker(sessions.first());
    for (const auto& thread : further)
        thread->wait();
    further.clear();

    lock_->hold([this] {
        try {
            finish();
        } catch (...) {
            failUnexpectedly(-1);
        }
    });
    if (unexpected_)
        std::rethrow_exception(std::exchange(unexpected_, nullptr));
    return result_;
}

void ImportRun::furtherSession(ImportSessions& sessions, int session) {
    if (TRPCBroker* broker = openSession(sessions, session)) {
        lock_->hold([this] { ++result_.sessions; });
        worker(*broker);
    }
    try {
        sessions.close(session);
    } catch (...) {
        // Its records are all answered: a goodbye that fails changes nothing for the run.
    }
}

bool ImportRun::stopping() const {
    return stopRequested_ || ended_ || noMoreRecords_;
}

TRPCBroker* ImportRun::openSession(ImportSessions& sessions, int session) {
    QString why;
    for (int attempt = 1; attempt <= kSignOnTries; ++attempt) {
        {
            std::unique_lock lock(waitMutex_);
            waitChanged_.wait(lock, [this] { return signingOn_ < kSignOnStep || stopping(); });
            if (stopping())
                return nullptr;
            ++signingOn_;
        }
        bool turnedAway = false;
        TRPCBroker* broker = nullptr;
        try {
            broker = sessions.open(session, why, turnedAway);
        } catch (const std::exception& error) {
            why = QString::fromLocal8Bit(error.what());
            turnedAway = false;
        }
        {
            const std::lock_guard lock(waitMutex_);
            --signingOn_;
        }
        waitChanged_.notify_all();
        if (broker)
            return broker;
        if (!turnedAway)
            break;
        std::unique_lock lock(waitMutex_);
        if (waitChanged_.wait_for(lock, kSignOnPause * attempt, [this] { return stopping(); }))
            return nullptr;
    }
    if (stopping())
        return nullptr;
    lock_->hold([&] {
        try {
            if (result_.sessionsLeftOut.isEmpty())
                result_.sessionsLeftOut = why;
            listener_->sessionLeftOut(session, why);
        } catch (...) {
            failUnexpectedly(-1);
        }
    });
    return nullptr;
}

void ImportRun::worker(TRPCBroker& broker) {
    for (;;) {
        Prepared next;
        Take take = Take::Done;
        std::uint64_t seen = 0;
        {
            const std::lock_guard lock(waitMutex_);
            seen = generation_;
        }
        try {
            lock_->hold([&] {
                try {
                    take = prepare(next);
                } catch (...) {
                    failUnexpectedly(next.record);
                    take = Take::Done;
                }
            });
        } catch (...) {
            take = Take::Done;
        }
        if (take == Take::Done)
            break;
        if (take == Take::Wait) {
            waitForChange(seen);
            continue;
        }
        if (next.importRecord.sendable()) {
            if (journal_)
                journal_->awaitDurable(); // its send line is on the disk before the call goes out
            call(broker, next);
        }
        try {
            lock_->hold([&] {
                try {
                    apply(next);
                } catch (...) {
                    failUnexpectedly(next.record);
                }
            });
        } catch (...) {
            break;
        }
        changed();
    }
    changed();
}

void ImportRun::call(TRPCBroker& broker, Prepared& next) {
    try {
        broker.setRemoteProcedure(kWaitListImportProcedure);
        TParamRecord& param = broker.Param()[0];
        param.Value = next.importRecord.bytes;
        param.ParamType = ptLiteral;
        // The reply itself, not Results: with ClearResults off, Results would still begin with
        // the first reply of the run.
        std::vector<std::string> reply;
        broker.CallToList(reply);
        next.verdict = settledVerdict(next.statusBefore, readImportReply(reply));
    } catch (const EBrokerError& error) {
        next.brokerError = error;
        next.connectionGone = !broker.Connected();
    } catch (...) {
        next.unexpected = std::current_exception();
    }
}

ImportRun::Take ImportRun::prepare(Prepared& next) {
    for (;;) {
        if (result_.end != ImportRunResult::AllRecords)
            return Take::Done;
        if (stopRequested_) {
            endAt(ImportRunResult::Stopped, {});
            return Take::Done;
        }
        // Edits between calls cannot remove records, but a shorter table must not be read past.
        if (next_ >= result_.records || next_ >= table_.rowCount()) {
            if (next_ < result_.records)
                endAt(ImportRunResult::Stopped, {});
            noMoreRecords_ = true;
            return Take::Done;
        }
        if (!isImportedRecord(table_, next_)) {
            // Two records of one patient reach the host in file order, as in a run of one session:
            // which of two copies the host takes must not depend on which session is faster. The
            // record waits for the other's verdict, and so do the records after it.
            next.patient = patientKey(next_);
            if (std::find(patientsInFlight_.begin(), patientsInFlight_.end(), next.patient) !=
                patientsInFlight_.end())
                return Take::Wait;
            break;
        }
        ++next_;
    }
    next.record = next_;
    next.cells = importRecordCells(table_, next.record);
    next.statusBefore = table_.text(next.record, ImportStatusColumn);
    next.importRecord = buildImportRecord(next.cells);
    if (next.importRecord.sendable() && journal_) {
        // Nothing is sent that the journal does not know of; a record that was not sent is not
        // counted.
        next.hash = cellsHash(next.cells);
        if (!journal_->sending(next.record, next.hash)) {
            endAt(ImportRunResult::JournalError, journal_->errorString().toStdString());
            return Take::Done;
        }
    }
    ++next_;
    ++result_.counts.processed;
    if (next.importRecord.sendable())
        patientsInFlight_.push_back(next.patient);
    listener_->recordStarted(result_.counts, table_.rowCount(), next.record);
    return Take::Record;
}

void ImportRun::apply(Prepared& done) {
    const bool sent = done.importRecord.sendable();
    if (sent)
        patientsInFlight_.erase(std::find(patientsInFlight_.begin(), patientsInFlight_.end(), done.patient));
    if (done.unexpected) {
        try {
            std::rethrow_exception(done.unexpected);
        } catch (...) {
            failUnexpectedly(done.record);
        }
        return;
    }
    if (done.brokerError) {
        // The first failure decides how the run ends; it overrides a stop that was asked for
        // while its call was under way.
        if (result_.end == ImportRunResult::AllRecords || result_.end == ImportRunResult::Stopped) {
            result_.end = ImportRunResult::BrokerError;
            ended_ = true;
            failedRecord_ = done.record;
            result_.error = done.brokerError->Message;
            result_.connectionLost = done.connectionGone;
            listener_->brokerFailed(*done.brokerError);
        }
        return;
    }
    if (!sent)
        done.verdict = unsendableVerdict(done.importRecord);
    ImportRunCounts& counts = result_.counts;
    if (done.verdict.kind == ImportVerdict::Imported) {
        ++counts.successful;
        listener_->recordImported(importedLogLine(done.cells));
    } else if (done.verdict.kind == ImportVerdict::Refused) {
        ++counts.failed;
    }
    const bool hasStatus = done.verdict.kind != ImportVerdict::NoVerdict;
    if (hasStatus)
        table_.setText(done.record, ImportStatusColumn, done.verdict.status());
    if (sent && journal_ &&
        !(hasStatus ? journal_->verdict(done.record, done.hash, done.verdict.status())
                    : journal_->noVerdict(done.record, done.hash)))
        endAt(ImportRunResult::JournalError, journal_->errorString().toStdString());
    listener_->recordFinished(done.record + 1, result_.records, done.verdict, counts);
}

void ImportRun::endAt(ImportRunResult::End end, const std::string& error) {
    const bool open = result_.end == ImportRunResult::AllRecords ||
                      (result_.end == ImportRunResult::Stopped && end != ImportRunResult::Stopped);
    if (!open)
        return;
    result_.end = end;
    result_.error = error;
    ended_ = true;
}

// Called while an exception is handled: the first one ends the run as a broker error does, and the
// run's caller learns what it was.
void ImportRun::failUnexpectedly(int record) {
    if (unexpected_)
        return;
    unexpected_ = std::current_exception();
    result_.end = ImportRunResult::BrokerError;
    ended_ = true;
    failedRecord_ = record;
}

void ImportRun::finish() {
    if (journal_ && !journal_->sync())
        endAt(ImportRunResult::JournalError, journal_->errorString().toStdString());
    if (journal_)
        journal_->setSyncedByCaller(false); // its next events are for one caller again
    table_.setSortingEnabled(true);
    // Where the failed record goes, so that the end names it as the grid then shows it.
    int failedRow = failedRecord_;
    const QMetaObject::Connection follow =
        QObject::connect(&table_, &RecordTable::reordered, [&failedRow](const std::vector<int>& oldRows) {
            if (failedRow >= 0 && failedRow < static_cast<int>(oldRows.size()))
                failedRow = newRowsAfterReorder(oldRows)[static_cast<std::size_t>(failedRow)];
        });
    table_.sortByCurrent();
    QObject::disconnect(follow);
    if (failedRow >= 0 && failedRow < table_.rowCount()) {
        result_.stoppedAt = failedRow + 1;
        result_.stoppedPatient = table_.text(failedRow, PatientColumn);
    }
    listener_->runFinished(result_);
}

void ImportRun::waitForChange(std::uint64_t seen) {
    std::unique_lock lock(waitMutex_);
    waitChanged_.wait(lock, [this, seen] { return generation_ != seen || stopRequested_; });
}

void ImportRun::changed() {
    {
        const std::lock_guard lock(waitMutex_);
        ++generation_;
    }
    waitChanged_.notify_all();
}

// The host knows a patient by name or by number, in any case.
QString ImportRun::patientKey(int record) const {
    return table_.text(record, PatientColumn).trimmed().toUpper();
}

QString progressText(int processed, int records) {
    return QStringLiteral("processing record %1 of %2").arg(processed).arg(records);
}

// The last two need not add up to the first: a record without a verdict is in processed alone.
QString countsText(const ImportRunCounts& counts) {
    return QStringLiteral("%1 Processed %2 Successful %3 Failed")
        .arg(counts.processed)
        .arg(counts.successful)
        .arg(counts.failed);
}

QString endText(const ImportRunResult& result) {
    QString text = countsText(result.counts);
    if (result.end == ImportRunResult::JournalError) {
        text += QStringLiteral(" - stopped: ") + QString::fromStdString(result.error);
    } else if (result.end == ImportRunResult::BrokerError) {
        // An error the host answered with, or one of this program, stops the run as a lost
        // connection does, but must not be called one.
        text += result.connectionLost ? QStringLiteral(" - connection lost")
                                      : QStringLiteral(" - stopped by an error");
        if (result.stoppedAt > 0)
            text += QStringLiteral(" at record %1 (%2); whether the host stored it is not known")
                        .arg(result.stoppedAt)
                        .arg(result.stoppedPatient);
    }
    if (!result.sessionsLeftOut.isEmpty())
        text += QStringLiteral(" - %1 of %2 sessions: %3")
                    .arg(result.sessions)
                    .arg(result.sessionsWanted)
                    .arg(result.sessionsLeftOut);
    return text;
}
