#include "ImportScheduler.h"

#include "RecordTable.h"
#include "Rpcberr.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <stdexcept>
#include <utility>

// A session's broker. While runLock is set (its session is inside importRecordStep, holding the
// run's lock), the lock is let go of for the time of each call, so that the other sessions can
// hand out records and apply verdicts while this one waits for the host.
class ImportSession : public TRPCBroker {
public:
    std::unique_lock<std::mutex>* runLock = nullptr;
    RunJournal* journal = nullptr; // its send lines reach the disk here, outside the lock

    std::string CallToBuffer() override {
        if (!runLock)
            return TRPCBroker::CallToBuffer();
        struct Relock {
            std::unique_lock<std::mutex>& lock;
            ~Relock() { lock.lock(); }
        };
        runLock->unlock();
        const Relock relock{*runLock};
        if (journal)
            journal->awaitDurable(); // one sync for every session waiting
        return TRPCBroker::CallToBuffer();
    }
};

namespace {

ImportVerdict notKnownVerdict() {
    return {ImportVerdict::Refused, kNotKnownStatus.mid(kFailedPrefix.size())};
}

} // namespace

ImportScheduler::ImportScheduler(int sessions, RecordTable& table, ImportRunListener& listener,
                                 RunJournal* journal)
    : table_(table), listener_(listener), journal_(journal) {
    if (sessions < 1)
        throw std::invalid_argument("an import run needs at least one session");
    // Made here: the broker reads its defaults from the registry, which is not for many threads.
    for (int session = 0; session < sessions; ++session) {
        sessions_.push_back(std::make_unique<ImportSession>());
        sessions_.back()->journal = journal;
    }
    if (journal)
        journal->setSyncedByCaller(true);
}

ImportScheduler::~ImportScheduler() {
    close();
    joinSessions();
    if (journal_)
        journal_->setSyncedByCaller(false);
}

bool ImportScheduler::open(const SessionOpener& opener) {
    if (!threads_.empty())
        throw std::logic_error("the sessions of an import run are opened once");
    const int sessions = static_cast<int>(sessions_.size());
    // The first session alone, then the others at once: codes that are wrong fail once, not once
    // per session, and the host locks a user out after a few failures.
    startSessions(0, 1, opener);
    if (waitForOpened(1))
        startSessions(1, sessions, opener);
    if (waitForOpened(static_cast<int>(threads_.size())))
        return true;
    std::exception_ptr failure;
    {
        const std::lock_guard lock(mutex_);
        failure = std::exchange(unexpected_, nullptr);
    }
    close();
    if (failure)
        std::rethrow_exception(failure);
    return false;
}

void ImportScheduler::startSessions(int from, int to, const SessionOpener& opener) {
    QThread* home = QThread::currentThread();
    for (int session = from; session < to; ++session) {
        std::unique_ptr<QThread> thread(QThread::create([this, session, opener, home] {
            sessionMain(session, opener);
            // Back home, stopped, for the broker's destructor.
            sessions_[session]->keepAliveTimer().moveToThread(home);
        }));
        // The keep-alive timer is started and stopped around every call: it must belong to the
        // thread that makes them.
        sessions_[session]->keepAliveTimer().moveToThread(thread.get());
        thread->start();
        threads_.push_back(std::move(thread));
    }
}

bool ImportScheduler::waitForOpened(int sessions) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, sessions] { return opened_ + openFailed_ == sessions; });
    return openFailed_ == 0;
}

void ImportScheduler::sessionMain(int index, const SessionOpener& opener) {
    ImportSession& session = *sessions_[index];
    bool opened = false;
    std::exception_ptr failure;
    try {
        opened = opener(session, index);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock lock(mutex_);
    if (failure && !unexpected_)
        unexpected_ = failure;
    ++(opened ? opened_ : openFailed_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return phase_ != Phase::Opening; });
    if (opened && phase_ == Phase::Running)
        takeRecords(session, lock);
    lock.unlock();
    // The goodbye, in parallel with the other sessions'; one that fails changes nothing for
    // the run, whose verdicts are all in by now.
    try {
        session.setConnected(false);
    } catch (...) {
    }
}

ImportRunResult ImportScheduler::run() {
    {
        std::unique_lock lock(mutex_);
        if (phase_ != Phase::Opening || opened_ != static_cast<int>(sessions_.size()))
            throw std::logic_error("an import run needs its sessions open, and runs once");
        table_.setSortingEnabled(false);
        result_.records = table_.rowCount();
        try {
            listener_.runStarted(result_.records);
            if (journal_ && !journal_->open())
                endAtJournalFailure(result_, journal_->errorString());
        } catch (...) {
            unexpected_ = std::current_exception();
            result_.end = ImportRunResult::BrokerError;
            result_.stoppedAt = 1;
        }
        live_ = static_cast<int>(sessions_.size());
        phase_ = result_.end == ImportRunResult::AllRecords ? Phase::Running : Phase::Closing;
        changed_.notify_all();
    }
    joinSessions();

    // The sessions are gone: what follows is this thread's alone.
    if (journal_ && !journal_->sync() && result_.end != ImportRunResult::JournalError)
        endAtJournalFailure(result_, journal_->errorString());
    table_.setSortingEnabled(true);
    table_.sortByCurrent();
    listener_.runFinished(result_);
    if (unexpected_)
        std::rethrow_exception(unexpected_);
    return result_;
}

void ImportScheduler::takeRecords(ImportSession& session, std::unique_lock<std::mutex>& lock) {
    while (result_.end == ImportRunResult::AllRecords && next_ < result_.records) {
        if (stopRequested_) {
            result_.end = ImportRunResult::Stopped;
            break;
        }
        const int record = next_;
        if (isImportedRecord(table_, record)) {
            ++next_;
            continue;
        }
        // Two records of one patient reach the host in file order, as in a run of one session:
        // which of two copies the host takes must not depend on which session is faster. The
        // record waits for the other's verdict, and so do the records after it.
        const QString patient = patientKey(record);
        if (std::find(patientsInFlight_.begin(), patientsInFlight_.end(), patient) !=
            patientsInFlight_.end()) {
            changed_.wait(lock);
            continue;
        }
        ++next_;
        patientsInFlight_.push_back(patient);
        const bool goOn = sendRecord(session, lock, record);
        patientsInFlight_.erase(std::find(patientsInFlight_.begin(), patientsInFlight_.end(), patient));
        changed_.notify_all();
        if (!goOn)
            break;
    }
}

bool ImportScheduler::sendRecord(ImportSession& session, std::unique_lock<std::mutex>& lock, int record) {
    ++result_.counts.processed;
    try {
        listener_.recordStarted(result_.counts, table_.rowCount());
        session.runLock = &lock;
        const ImportStep step = importRecordStep(session, table_, record, journal_);
        session.runLock = nullptr;
        return applyStep(step, record);
    } catch (...) {
        // Whatever it is, every session stops, and the run's caller learns what it was.
        session.runLock = nullptr;
        if (!unexpected_) {
            unexpected_ = std::current_exception();
            result_.end = ImportRunResult::BrokerError;
            result_.stoppedAt = record + 1;
        }
        return false;
    }
}

// The host knows a patient by name or by number, in any case.
QString ImportScheduler::patientKey(int record) const {
    return table_.text(record, PatientColumn).trimmed().toUpper();
}

bool ImportScheduler::applyStep(const ImportStep& step, int record) {
    ImportRunCounts& counts = result_.counts;
    if (step.outcome == ImportStep::ConnectionLost) {
        markNotKnown(step, record);
        if (--live_ > 0) {
            listener_.recordFinished(record + 1, result_.records, notKnownVerdict(), counts);
        } else if (result_.end == ImportRunResult::AllRecords || result_.end == ImportRunResult::Stopped) {
            result_.end = ImportRunResult::BrokerError;
            result_.stoppedAt = record + 1;
            result_.error = step.brokerError->Message;
            result_.connectionLost = step.connectionGone;
            listener_.brokerFailed(*step.brokerError);
        }
        return false;
    }
    accountStep(step, record, result_, listener_);
    return true;
}

// The host may or may not hold the record: it reads as a refusal, so that a later run sends it
// again and the host settles it.
void ImportScheduler::markNotKnown(const ImportStep& step, int record) {
    table_.setText(record, ImportStatusColumn, kNotKnownStatus);
    ++result_.counts.failed;
    if (journal_ && !journal_->verdict(record, cellsHash(step.cells), kNotKnownStatus))
        endAtJournalFailure(result_, journal_->errorString());
}

void ImportScheduler::close() {
    const std::lock_guard lock(mutex_);
    if (phase_ == Phase::Opening)
        phase_ = Phase::Closing;
    changed_.notify_all();
}

void ImportScheduler::joinSessions() {
    for (const auto& thread : threads_)
        thread->wait();
    threads_.clear();
}
