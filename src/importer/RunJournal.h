#pragma once
// The run journal of an import file: what the import runs of that file sent and what the host
// answered, kept on disk as it happens, so that a run ended by a kill, a crash or a power loss
// loses none of the verdicts the host gave. The statuses saved into the file make it redundant:
// it is removed then (or when the user discards the statuses).
//
// The file is line-oriented text and only ever appended to, one write per event:
//   tarvik-journal 2 <import file's absolute path> #<check>
//   S <record> <cells hash> #<check>             before the record's call, on the disk before it goes out
//   V <record> <cells hash> <status> #<check>    after a verdict: the record's new IMPORT STATUS
//   N <record> <cells hash> #<check>             after a reply without a verdict: the status stays
// <record> counts from 0 in the table as it stood when the call was made; <cells hash> is
// cellsHash() of the record's five import cells, in 16 hex digits; <check> is lineCheck() of the
// bytes before " #", in 8 hex digits, so that a line cut short (a full disk, a power loss) or
// joined to the next is recognised and ignored. The path and the status are escaped (\\, \t, \n,
// \r). A journal reopened for appending starts on a line of its own. Journals of version 1 (the
// same lines without a check) are still read.
//
// The journal is this account's own: made with O_EXCL and mode 0600, opened without following
// links, and read only when it is this account's regular file within kMaxJournalSize; one that is
// not is named in a message and never applied, followed or written. It is made at the first event,
// so a run that sent nothing leaves nothing beside the file.
#include "ImportRecord.h"
#include "ImportRun.h"
#include "Result.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class RecordTable;
namespace os {
class AppendFile;
}

// FNV-1a over the cells' UTF-16 text, each cell followed by a separator no text holds.
std::uint64_t cellsHash(const ImportRecordCells& cells);
// FNV-1a (32 bits) over a journal line's bytes before its check.
std::uint32_t lineCheck(const char* bytes, std::size_t size);

// The status of a record whose call was under way when its run died: the host may or may not
// hold it. It reads as a refusal, so the next run sends the record again and the host settles it.
inline const QString kNotKnownStatus = QStringLiteral(
    "Failed - the import was interrupted while this entry was sent; whether the host stored it is not known");

// The bounds of what is read of a journal: past them it is not one this program wrote.
constexpr std::int64_t kMaxJournalSize = std::int64_t(1) << 30;
constexpr std::size_t kMaxJournalLine = std::size_t(1) << 16;

class RunJournal : public ImportRunJournal {
public:
    // The journal of the import file at importFile (not opened yet).
    explicit RunJournal(const QString& importFile);
    ~RunJournal() override; // closes, synced
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Where the journal of importFile is: an existing one beside the file or in the user's
    // state folder, else beside the file when that folder can be written to, else in the state
    // folder ($XDG_STATE_HOME/tarvik/journals, by default ~/.local/state/tarvik/journals).
    static QString pathFor(const QString& importFile);
    // The user's state folder for files of an import file that cannot lie beside it.
    static QString stateFolder();

    const QString& path() const { return path_; }
    // Why the last open or append failed.
    const QString& errorString() const override { return error_; }
    bool isOpen() const { return open_; }

    // Makes ready for appending: an existing journal is opened (after the trust checks), a new
    // one is made (with its folder and first line) at the first event. Does nothing when open.
    bool open() override;
    // The events; false (with errorString()) when the event is not whole on disk. sending() is
    // on the disk when it returns, unless syncedByCaller is set: then the caller waits for it with
    // awaitDurable() before the call goes out. Events come from one thread at a time.
    bool sending(int record, std::uint64_t hash) override;
    bool verdict(int record, std::uint64_t hash, const QString& status) override;
    bool noVerdict(int record, std::uint64_t hash) override;
    // Several sessions share the journal and release the run's lock before their calls: each waits
    // for its send line there, and one fdatasync serves every session waiting at that moment.
    void setSyncedByCaller(bool byCaller) override { syncedByCaller_ = byCaller; }
    // From any thread, alongside events: returns once every byte appended so far is on the disk.
    // A failure is kept and ends the next event (the run stops there).
    void awaitDurable() override;
    // fdatasync now.
    bool sync() override;
    // Closes and deletes the journal: its statuses are saved or not wanted.
    bool remove();

private:
    bool event(char kind, int record, std::uint64_t hash, const QString* status, bool durable);
    bool append(const QByteArray& line);
    bool fail(const char* what, const Failure& failure);

    QString importFile_;
    QString path_;
    QByteArray line_; // the event being written, kept for its room
    std::unique_ptr<os::AppendFile> file_;
    bool open_ = false;
    bool syncedByCaller_ = false;
    // Group commit: bytes appended (by the event thread) and bytes known on the disk.
    std::atomic<std::int64_t> appended_{0};
    std::mutex syncMutex_;
    std::condition_variable syncDone_;
    std::int64_t syncedUpTo_ = 0; // under syncMutex_
    bool syncing_ = false;        // under syncMutex_
    Failure syncFailure_;         // under syncMutex_; reason empty when none
    QString error_;
};

// A file of importFile's in the state folder: its name, a hash of its absolute path, and suffix.
QString stateFilePath(const QString& importFile, const QString& suffix);

// What restoreJournal did.
struct JournalRestore {
    enum Outcome { NoJournal, Restored, NotMatching, Unreadable, NotTrusted };
    Outcome outcome = NoJournal;
    int records = 0;  // records whose status came from the journal
    int notKnown = 0; // of them, sent without an answer: their status is kNotKnownStatus
    int changed = 0;  // records of the journal whose cells are no longer in the file
    int damaged = 0;  // lines cut short or not whole, ignored
    QString journal;  // the journal's path
    QString reason;   // at Unreadable and NotTrusted: why
    // The line to tell the user; empty with nothing to say.
    QString message() const;
};

// How restoreJournal may treat a journal that does not fit: a read-only look leaves it as it is;
// an editing open sets it aside (renamed .not-applied) out of the way of the next run's.
enum class JournalUse { Look, Edit };

// Puts the statuses of a journal of importFile into table, whose records were just read from
// that file, record by record: each record of the journal lands on the record of the table with
// its position and cells, else on one with its cells that no other record of the journal has
// taken; a record whose cells changed loses its own verdict and no other. A journal that names
// another file is not applied. Restored statuses count as unsaved.
JournalRestore restoreJournal(const QString& importFile, RecordTable& table,
                              JournalUse use = JournalUse::Edit);

// The verdict a run writes for a record: a record the journal showed as sent without a verdict
// (statusBefore is kNotKnownStatus) that the host now refuses as already on the wait list was
// stored by that run, and counts as imported.
ImportVerdict settledVerdict(const QString& statusBefore, const ImportVerdict& verdict);
