#pragma once
// The run journal of an import file: what the import runs of that file sent and what the host
// answered, kept on disk as it happens, so that a run ended by a kill, a crash or a power loss
// loses none of the verdicts the host gave. The statuses saved into the file make it redundant:
// it is removed then (or when the user discards the statuses).
//
// The file is line-oriented text and only ever appended to, one write(2) per event:
//   tarvik-journal 1 <import file's absolute path>
//   S <record> <cells hash>              before the record's call
//   V <record> <cells hash> <status>     after a verdict: the record's new IMPORT STATUS
//   N <record> <cells hash>              after a reply without a verdict: the status stays
// <record> counts from 0 in the table as it stood when the call was made; <cells hash> is
// cellsHash() of the record's five import cells, in 16 hex digits. The path and the status are
// escaped (\\, \t, \n, \r). A last line without its line feed was cut short and is ignored.
// fdatasync runs at most about once a second while events come, and when the journal is synced
// or closed, so that a power loss loses at most the last second.
#include "ImportRecord.h"

#include <QString>

#include <chrono>
#include <cstdint>

class RecordTable;

// FNV-1a over the cells' UTF-16 text, each cell followed by a separator no text holds.
std::uint64_t cellsHash(const ImportRecordCells& cells);

// The status of a record whose call was under way when its run died: the host may or may not
// hold it. It reads as a refusal, so the next run sends the record again and the host settles it.
inline const QString kNotKnownStatus = QStringLiteral(
    "Failed - the import was interrupted while this entry was sent; whether the host stored it is not known");

class RunJournal {
public:
    // The journal of the import file at importFile (not opened yet).
    explicit RunJournal(const QString& importFile);
    ~RunJournal(); // closes, synced
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // Where the journal of importFile is: an existing one beside the file or in the user's
    // state folder, else beside the file when that folder can be written to, else in the state
    // folder ($XDG_STATE_HOME/tarvik/journals, by default ~/.local/state/tarvik/journals).
    static QString pathFor(const QString& importFile);

    const QString& path() const { return path_; }
    // Why the last open or append failed.
    const QString& errorString() const { return error_; }
    bool isOpen() const { return fd_ >= 0; }

    // Opens for appending, creating the journal (and its folder) with its first line when it is
    // not there. Does nothing when open already.
    bool open();
    // The events; false (with errorString()) when the event is not whole on disk.
    bool sending(int record, std::uint64_t hash);
    bool verdict(int record, std::uint64_t hash, const QString& status);
    bool noVerdict(int record, std::uint64_t hash);
    // fdatasync now.
    bool sync();
    // Closes and deletes the journal: its statuses are saved or not wanted.
    bool remove();

private:
    bool event(char kind, int record, std::uint64_t hash, const QString* status);
    bool append(const QByteArray& line);
    bool fail(const QString& what);

    QString importFile_;
    QString path_;
    QByteArray line_; // the event being written, kept for its room
    int fd_ = -1;
    bool unsynced_ = false;
    std::chrono::steady_clock::time_point lastSync_{};
    QString error_;
};

// What restoreJournal did.
struct JournalRestore {
    enum Outcome { NoJournal, Restored, NotMatching, Unreadable };
    Outcome outcome = NoJournal;
    int records = 0;  // records whose status came from the journal
    int notKnown = 0; // of them, sent without an answer: their status is kNotKnownStatus
    QString journal;  // the journal's path
    // The line to tell the user; empty with no journal.
    QString message() const;
};

// Puts the statuses of a journal of importFile into table, whose records were just read from
// that file. A journal that names another file or holds a record the table does not have (by
// position, else by its cells) is left as it is and not applied: the file was changed since.
// Restored statuses count as unsaved.
JournalRestore restoreJournal(const QString& importFile, RecordTable& table);
