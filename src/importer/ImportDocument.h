#pragma once
// One import file while a program has it open: its table, its journal and a lock on the file,
// and the one place of its life cycle (open, pre-set values, restore, run, save, set aside,
// close). The main window and tarvik-import are two front ends of it; neither reads, pre-sets,
// restores, journals or saves a file itself.
//
// Opened for editing, the document holds a lock on the file from open to close (beside the file,
// or in the user's state folder when its folder cannot be written), so that a second program on
// the same file (a window and a scheduled tarvik-import, two jobs) is told who has it instead of
// taking the first one's live journal for an interrupted run. A lock whose holder died is taken
// over. Opened read-only (--show, --dry-run, --check, or a window on a file another program
// holds), it reads the journal to show what it would restore and never writes, moves or sets one
// aside, nor runs or saves over the file.
#include "FileKind.h"
#include "ImportPresets.h"
#include "ImportRun.h"
#include "ImportScheduler.h"
#include "Result.h"
#include "RunJournal.h"
#include "WorkbookFile.h"

#include <QString>

#include <memory>
#include <optional>

class RecordTable;
struct TableData;
namespace os {
class FileLock;
}

// Who holds the lock of a file another program has open.
struct DocumentHolder {
    QString account;
    QString host; // empty when the lock is another account's and cannot be read
    qint64 process = 0;
    qint64 since = 0; // seconds since 1970 (UTC)
    // "<account> on <host> (process <n>) since <time>", as far as known.
    QString text() const;
};

class ImportDocument {
public:
    enum class Access { Edit, ReadOnly };

    // An empty document (no file) over table, which the front end shows; table lives longer.
    explicit ImportDocument(RecordTable& table);
    ~ImportDocument(); // closes
    ImportDocument(const ImportDocument&) = delete;
    ImportDocument& operator=(const ImportDocument&) = delete;

    RecordTable& table() { return table_; }
    const RecordTable& table() const { return table_; }
    bool isOpen() const { return !path_.isEmpty(); }
    const QString& path() const { return path_; }
    bool isReadOnly() const { return access_ == Access::ReadOnly; }

    // Which sheet of a workbook open reads (WorkbookFile.h); a cancelled choice fails the open
    // with an empty reason.
    void setSheetChoice(SheetChoice choice) { sheet_ = std::move(choice); }

    // Reads the file into the table and, with Edit, locks it. Fails with the table untouched:
    // the file cannot be read or is not an import file (kind NotRegular, TooLarge or Other), or
    // another program holds it (kind Busy, with holder filled in).
    Result<void> open(const QString& path, Access access, DocumentHolder* holder = nullptr);
    // Writes the pre-set values into every record (presets::apply).
    void presetValues(const ImportPresets& presets);
    // Puts back the statuses of an interrupted run (restoreJournal), after the pre-set values:
    // they are part of the records as that run sent them.
    JournalRestore restore();

    // The run: one session through broker, in this thread, or K sessions opened first by opener
    // (false when one could not be, opener having said why) and then run. The run gets the table,
    // the journal and the listener; its records are the table's. A read-only document does not
    // run (JournalError, nothing sent).
    ImportRunResult run(TRPCBroker& broker, ImportRunListener& listener);
    bool openSessions(int sessions, const ImportScheduler::SessionOpener& opener,
                      ImportRunListener& listener);
    ImportRunResult runSessions(); // after openSessions; lets the sessions go at its end
    // Honoured after the calls under way; from any thread while a run is under way.
    void requestStop();
    bool running() const { return running_; }

    // Whether path (empty: the file itself) could be saved to now, without writing.
    Result<void> checkSave(const QString& path = QString()) const;
    // Saves the records to path (empty: the file itself); once they are in a file, the journal
    // goes, and journalProblem (when given) says why when it could not. A read-only document saves
    // only to another file.
    Result<void> save(const QString& path = QString(), QString* journalProblem = nullptr);
    // Makes the journal ready before anything is sent: an existing one must pass its checks.
    Result<void> prepareRun();
    // The statuses not saved are not wanted (or are in the file): the journal goes.
    Result<void> setAside();
    // Lets go of the file: the lock goes and the table is emptied. The journal stays for the next
    // open unless set aside.
    void close();

    // The journal, for its path in messages; null with no file.
    const RunJournal* journal() const { return journal_.get(); }

private:
    // The format of a kind of file: how it becomes a table, and a table becomes its bytes.
    Result<TableData> readFile(const QString& path) const;
    Result<void> writeFile(const QString& path);
    bool isOwnFile(const QString& path) const;

    RecordTable& table_;
    SheetChoice sheet_;
    QString path_;
    Access access_ = Access::Edit;
    std::unique_ptr<os::FileLock> lock_;
    std::unique_ptr<RunJournal> journal_;
    ImportRun* run_ = nullptr;
    std::unique_ptr<ImportScheduler> scheduler_;
    bool running_ = false;
};

// Where the lock of importFile lies: beside it when its folder can be written, else in the state
// folder.
QString lockPathFor(const QString& importFile);
