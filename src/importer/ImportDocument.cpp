/*
 * Carries one import file from opening to closing and refuses what a read-only document must not
 * do. Opening takes the lock, reads the file into the table and creates the journal object. Runs
 * then work on that same table and journal, either in one session or through a scheduler, and
 * saving writes the table before it drops the journal. Failures travel as Result values whose
 * reason is in the system's 8-bit encoding, so text is converted on its way in and out.
 */
#include "ImportDocument.h"

#include "Files.h"
#include "ImportFile.h"
#include "Presets.h"
#include "RecordTable.h"
#include "SaveTarget.h"
#include "WorkbookFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

std::string systemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString fromSystem(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

Failure failure(const QString& reason, FailureKind kind = FailureKind::Other) {
    return fail(reason.toLocal8Bit().toStdString(), kind);
}

// The formats a document reads and writes, by what the file is: a text import file, or a
// workbook, which is read and never written (its records go to an import file beside it).
enum class Format { Text, Workbook };

Format formatOf(const QString& path) {
    return isWorkbookFile(path) ? Format::Workbook : Format::Text;
}

// While a run is under way: running is set, and the run is known for a stop request.
class RunUnderWay {
public:
    RunUnderWay(ImportRun*& slot, ImportRun& run, bool& running) : slot_(slot), running_(running) {
        slot_ = &run;
        running_ = true;
    }
    ~RunUnderWay() {
        slot_ = nullptr;
        running_ = false;
    }
    RunUnderWay(const RunUnderWay&) = delete;
    RunUnderWay& operator=(const RunUnderWay&) = delete;

private:
    ImportRun*& slot_;
    bool& running_;
};

ImportRunResult notRunReadOnly(const RecordTable& table) {
    ImportRunResult result;
    result.end = ImportRunResult::JournalError;
    result.records = table.rowCount();
    result.error = "the file is open read-only: another program holds it";
    return result;
}

} // namespace

// Unknown parts are left out: account "desk", host "ws3", process 812 and since 0 give "desk on
// ws3 (process 812)", and an empty holder gives "another program".
QString DocumentHolder::text() const {
    QString text = account.isEmpty() ? QStringLiteral("another program") : account;
    if (!host.isEmpty())
        text += QStringLiteral(" on %1").arg(host);
    if (process > 0)
        text += QStringLiteral(" (process %1)").arg(process);
    if (since > 0)
        text +=
            QStringLiteral(" since %1")
                .arg(QDateTime::fromSecsSinceEpoch(since).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return text;
}

QString lockPathFor(const QString& importFile) {
    const QFileInfo file(importFile);
    if (os::mayWriteFolder(systemPath(file.absolutePath())))
        return file.absoluteFilePath() + QStringLiteral(".tarvik-lock");
    return stateFilePath(importFile, QStringLiteral(".tarvik-lock"));
}

ImportDocument::ImportDocument(RecordTable& table) : table_(table) {}

ImportDocument::~ImportDocument() {
    close();
}

Result<TableData> ImportDocument::readFile(const QString& path) const {
    TableData data;
    QString reason;
    switch (formatOf(path)) {
    case Format::Text:
        if (!readImportFileAt(path, data, &reason))
            return failure(reason);
        return data;
    case Format::Workbook: {
        bool cancelled = false;
        if (!readWorkbookFile(path, sheet_, data, &reason, &cancelled))
            return failure(cancelled ? QString() : reason);
        return data;
    }
    }
    // Both formats return above; this is reached only by a value outside the enum.
    return failure(QStringLiteral("unknown format"));
}

// The format is that of the open file, path_, not of the target. For a workbook only its own path
// is refused; any other path gets the records as import file text.
Result<void> ImportDocument::writeFile(const QString& path) {
    QString reason;
    switch (formatOf(path_)) {
    case Format::Text:
        break;
    case Format::Workbook:
        if (isOwnFile(path))
            return failure(
                QStringLiteral("The workbook is left as it is: save its records and statuses to an "
                               "import file (%1).")
                    .arg(QFileInfo(importFileBeside(path_)).fileName()));
        break;
    }
    if (!saveImportFile(table_, path, &reason))
        return failure(reason);
    return {};
}

// The old file is let go first, so reopening the same path does not meet this document's own lock,
// and after a failure no file is open and the table is empty. The lock is taken before the file is
// read, so that what is read cannot belong to another editor's session. It stays in a local until
// the read succeeds: an early return releases it, and the members change only together at the end.
Result<void> ImportDocument::open(const QString& path, Access access, DocumentHolder* holder) {
    close();
    std::unique_ptr<os::FileLock> lock;
    if (access == Access::Edit) {
        const QString lockPath = lockPathFor(path);
        // In the state folder case the folder may not exist yet, and the lock file needs it.
        if (const Result<void> folder = os::makeFolders(systemPath(QFileInfo(lockPath).absolutePath()));
            !folder)
            return folder.failure();
        os::LockHolder held;
        Result<std::unique_ptr<os::FileLock>> taken = os::FileLock::acquire(systemPath(lockPath), &held);
        if (!taken) {
            if (holder && taken.kind() == FailureKind::Busy)
                *holder =
                    DocumentHolder{fromSystem(held.account), fromSystem(held.host), held.process, held.since};
            return taken.failure();
        }
        lock = std::move(*taken);
    }
    Result<TableData> data = readFile(path);
    if (!data)
        return data.failure();
    table_.load(std::move(*data));
    path_ = path;
    access_ = access;
    lock_ = std::move(lock);
    journal_ = std::make_unique<RunJournal>(path);
    return {};
}

void ImportDocument::presetValues(const ImportPresets& presets) {
    presets::apply(table_, presets);
}

JournalRestore ImportDocument::restore() {
    // Look keeps a read-only document from changing a journal that another program may be writing.
    return restoreJournal(path_, table_, isReadOnly() ? JournalUse::Look : JournalUse::Edit);
}

ImportRunResult ImportDocument::run(TRPCBroker& broker, ImportRunListener& listener) {
    if (isReadOnly()) {
        // Ended before it began: the listener hears of it as of any run's end.
        const ImportRunResult result = notRunReadOnly(table_);
        listener.runFinished(result);
        return result;
    }
    ImportRun run(broker, table_, listener, journal_.get());
    // Declared after run and so destroyed before it: run_ is null again before the ImportRun it
    // points to goes, even when run() throws.
    const RunUnderWay underWay(run_, run, running_);
    return run.run();
}

bool ImportDocument::openSessions(int sessions, const ImportScheduler::SessionOpener& opener,
                                  ImportRunListener& listener) {
    if (isReadOnly())
        return false;
    // Stored before the sessions are opened, so requestStop() reaches the scheduler during the
    // opening too. When opening fails it is dropped, and runSessions() then runs nothing.
    scheduler_ = std::make_unique<ImportScheduler>(sessions, table_, listener, journal_.get());
    if (scheduler_->open(opener))
        return true;
    scheduler_.reset();
    return false;
}

ImportRunResult ImportDocument::runSessions() {
    if (!scheduler_)
        return notRunReadOnly(table_);
    // Its destructor acts after the return value is built, so the scheduler outlives its own run()
    // call, and it also acts when run() throws. Without it running_ would stay true and the
    // sessions would be kept.
    struct Finish {
        ImportDocument& document;
        ~Finish() {
            document.running_ = false;
            document.scheduler_.reset();
        }
    } finish{*this};
    running_ = true;
    return scheduler_->run();
}

// run_ is set only during run(), while scheduler_ exists from openSessions() to the end of
// runSessions(), so a stop asked for between those two calls is passed on as well.
void ImportDocument::requestStop() {
    if (run_)
        run_->requestStop();
    if (scheduler_)
        scheduler_->requestStop();
}

// Compares absolute paths: with /data as the working folder, "in.csv" and "/data/in.csv" are the
// same file.
bool ImportDocument::isOwnFile(const QString& path) const {
    return path.isEmpty() || QFileInfo(path).absoluteFilePath() == QFileInfo(path_).absoluteFilePath();
}

Result<void> ImportDocument::checkSave(const QString& path) const {
    if (isReadOnly() && isOwnFile(path))
        return failure(QStringLiteral("the file is open read-only: another program holds it"),
                       FailureKind::Busy);
    // The folder tested below is that of the resolved target, because saveImportFile resolves the
    // path in the same way and writes there.
    const Result<QString> target = resolveSaveTarget(path.isEmpty() ? path_ : path);
    if (!target)
        return target.failure();
    // The folder must take the temporary file the save writes first.
    if (!os::mayWriteFolder(systemPath(QFileInfo(*target).absolutePath())))
        return failure(QStringLiteral("the folder of %1 cannot be written").arg(*target),
                       FailureKind::AccessDenied);
    return {};
}

// The journal goes only after the write succeeded; until then it is the record of statuses not yet
// in a file. A journal that cannot be removed does not make the save fail: it is told through
// journalProblem alone. For a read-only document's own file, checkSave meets the same condition
// and supplies the Busy failure.
Result<void> ImportDocument::save(const QString& path, QString* journalProblem) {
    if (isReadOnly() && isOwnFile(path))
        return checkSave(path);
    if (const Result<void> written = writeFile(path.isEmpty() ? path_ : path); !written)
        return written;
    // The statuses are in a file: the journal has done its work.
    if (const Result<void> dropped = setAside(); !dropped && journalProblem)
        *journalProblem = fromSystem(dropped.reason());
    return {};
}

Result<void> ImportDocument::prepareRun() {
    if (isReadOnly())
        return failure(QString::fromStdString(notRunReadOnly(table_).error), FailureKind::Busy);
    // Needs an open file: journal_ is null before open() and after close().
    if (!journal_->open())
        return failure(journal_->errorString());
    return {};
}

// Having nothing to remove counts as success. With a read-only document the journal may belong to
// the program that holds the file, so it is left alone.
Result<void> ImportDocument::setAside() {
    if (isReadOnly() || !journal_)
        return {};
    if (!journal_->remove())
        return failure(journal_->errorString());
    return {};
}

// The journal object goes before the lock, so that no other program can take the file while this
// one still has the journal in hand. Access returns to Edit, so an empty document does not count
// as read-only. Calling this with no file open is allowed, as open() and the destructor do.
void ImportDocument::close() {
    journal_.reset();
    lock_.reset();
    path_.clear();
    access_ = Access::Edit;
    table_.clear();
}
