#include "RunJournal.h"

#include "Files.h"
#include "ImportRun.h"
#include "RecordTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kHeaderV1[] = "tarvik-journal 1 ";
constexpr char kHeader[] = "tarvik-journal 2 ";
constexpr char kCheckMark[] = " #";
constexpr std::size_t kCheckSize = 8;

// Mixes in one whole UTF-16 unit per step, not one byte. The hash so far is passed in, so that
// several texts can be chained into one value.
std::uint64_t fnv1a(std::uint64_t hash, const char16_t* text, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
        hash ^= text[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

QByteArray escaped(const QString& text) {
    QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescaped(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\\' && i + 1 < bytes.size()) {
            const char next = bytes[++i];
            c = next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        }
        out += c;
    }
    return QString::fromUtf8(out);
}

QString absolute(const QString& importFile) {
    return QFileInfo(importFile).absoluteFilePath();
}

std::string systemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString besideFile(const QString& importFile) {
    return absolute(importFile) + QStringLiteral(".tarvik-journal");
}

QString inStateFolder(const QString& importFile) {
    return stateFilePath(importFile, QStringLiteral(".tarvik-journal"));
}

// Appends " #<check>\n" for the bytes of line so far.
void sealLine(QByteArray& line) {
    char check[kCheckSize + 1];
    const std::uint32_t sum = lineCheck(line.constData(), static_cast<std::size_t>(line.size()));
    const char* end = std::to_chars(check, check + sizeof check, sum, 16).ptr;
    line += kCheckMark;
    line.append(kCheckSize - (end - check), '0');
    line.append(check, end - check);
    line += '\n';
}

// The line's text without its check when the check holds; nullopt for a line not whole.
std::optional<QByteArrayView> checkedLine(QByteArrayView line) {
    constexpr qsizetype tail = sizeof kCheckMark - 1 + kCheckSize;
    if (line.size() < tail || !line.sliced(line.size() - tail).startsWith(kCheckMark))
        return std::nullopt;
    const QByteArrayView text = line.first(line.size() - tail);
    std::uint32_t sum = 0;
    const char* digits = line.data() + line.size() - kCheckSize;
    const auto parsed = std::from_chars(digits, digits + kCheckSize, sum, 16);
    if (parsed.ec != std::errc() || parsed.ptr != digits + kCheckSize ||
        sum != lineCheck(text.data(), static_cast<std::size_t>(text.size())))
        return std::nullopt;
    return text;
}

// The lines of a journal read piece by piece: a line past kMaxJournalLine is never held whole
// (it is reported as damaged), nor is the journal.
class JournalLines {
public:
    explicit JournalLines(os::TrustedReader& reader) : reader_(reader) {}

    // The next whole line (without its LF); false at the end. A last line without its LF was
    // cut short and is ignored.
    bool next(QByteArray& line, int& damaged) {
        for (;;) {
            const qsizetype feed = buffer_.indexOf('\n', start_);
            if (feed >= 0) {
                const bool tooLong = skipping_ || feed - start_ > qsizetype(kMaxJournalLine);
                if (!tooLong)
                    line = buffer_.mid(start_, feed - start_);
                start_ = feed + 1;
                skipping_ = false;
                if (!tooLong)
                    return true;
                ++damaged;
                continue;
            }
            if (buffer_.size() - start_ > qsizetype(kMaxJournalLine)) {
                skipping_ = true; // the rest of this line is dropped as it comes
                buffer_.clear();
                start_ = 0;
            }
            if (!fill()) {
                cutShort_ = buffer_.size() > start_ || skipping_;
                return false;
            }
        }
    }
    const QString& error() const { return error_; }
    // Whether the journal ends in a line without its LF (ignored).
    bool cutShort() const { return cutShort_; }

private:
    bool fill() {
        buffer_.remove(0, start_);
        start_ = 0;
        const qsizetype at = buffer_.size();
        buffer_.resize(at + kChunk);
        const Result<std::size_t> got = reader_.read(buffer_.data() + at, kChunk);
        buffer_.resize(at + (got ? qsizetype(*got) : 0));
        if (!got)
            error_ = QString::fromStdString(got.reason());
        return got && *got > 0;
    }

    static constexpr qsizetype kChunk = 1 << 16;
    os::TrustedReader& reader_;
    QByteArray buffer_;
    qsizetype start_ = 0;
    bool skipping_ = false;
    bool cutShort_ = false;
    QString error_;
};

// One event as the journal holds it.
struct Event {
    char kind;
    int position;
    std::uint64_t hash;
    QString status; // of a V
};

std::optional<Event> parseEvent(QByteArrayView text) {
    const auto field = [&text](qsizetype& at) {
        const qsizetype space = text.indexOf(' ', at);
        const QByteArrayView found = text.sliced(at, (space < 0 ? text.size() : space) - at);
        at = space < 0 ? text.size() : space + 1;
        return found;
    };
    qsizetype at = 0;
    const QByteArrayView kind = field(at);
    const QByteArrayView position = field(at);
    const QByteArrayView hash = field(at);
    Event event{kind.size() == 1 ? kind[0] : '\0', 0, 0, {}};
    const auto number = std::from_chars(position.data(), position.data() + position.size(), event.position);
    const auto hex = std::from_chars(hash.data(), hash.data() + hash.size(), event.hash, 16);
    if (number.ec != std::errc() || number.ptr != position.end() || event.position < 0 ||
        hex.ec != std::errc() || hex.ptr != hash.end() || hash.size() != 16)
        return std::nullopt;
    const bool hasMore = at < text.size() || text.endsWith(' ');
    if (event.kind == 'V' && hasMore)
        event.status = unescaped(text.sliced(at));
    else if (!((event.kind == 'S' || event.kind == 'N') && !hasMore))
        return std::nullopt;
    return event;
}

// Where each record of a journal lands in the table: at its position when its cells are there,
// else on a row with its cells that no record of the journal has by position and no other one
// has taken (identical records stay on rows of their own); when there are fewer such rows than
// records, the record is the same one seen at several positions, and shares the first.
class RowFinder {
public:
    RowFinder(const RecordTable& table, const std::vector<Event>& events) {
        const int rows = table.rowCount();
        hashes_.resize(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            hashes_[row] = cellsHash(importRecordCells(table, row));
            rowsByHash_[hashes_[row]].push_back(row);
        }
        taken_.assign(static_cast<std::size_t>(rows), false);
        for (const Event& event : events)
            if (atPosition(event))
                taken_[event.position] = true;
    }

    // -1 when the record's cells are in no row.
    int rowOf(const Event& event) {
        if (atPosition(event))
            return event.position;
        const auto key = std::make_pair(event.position, event.hash);
        if (const auto known = assigned_.find(key); known != assigned_.end())
            return known->second;
        const auto candidates = rowsByHash_.find(event.hash);
        if (candidates == rowsByHash_.end())
            return -1;
        int row = candidates->second.front();
        for (const int candidate : candidates->second)
            if (!taken_[candidate]) {
                row = candidate;
                taken_[candidate] = true;
                break;
            }
        assigned_.emplace(key, row);
        return row;
    }

private:
    bool atPosition(const Event& event) const {
        return event.position < static_cast<int>(hashes_.size()) && hashes_[event.position] == event.hash;
    }
    struct KeyHash {
        std::size_t operator()(const std::pair<int, std::uint64_t>& key) const {
            return std::hash<std::uint64_t>()(key.second ^ static_cast<std::uint64_t>(key.first));
        }
    };
    std::vector<std::uint64_t> hashes_;
    std::unordered_map<std::uint64_t, std::vector<int>> rowsByHash_;
    std::vector<bool> taken_;
    std::unordered_map<std::pair<int, std::uint64_t>, int, KeyHash> assigned_;
};

// What the journal says of one record: its call under way, and the last verdict it got.
struct RecordState {
    bool touched = false;
    bool sent = false; // a call without its answer
    bool hasStatus = false;
    QString status;
};

} // namespace

std::uint64_t cellsHash(const ImportRecordCells& cells) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    static constexpr char16_t kSeparator = 0xFFFF; // a noncharacter: in no cell's text
    for (const QString* cell :
         {&cells.patient, &cells.institution, &cells.type, &cells.modifier, &cells.desiredDate}) {
        hash = fnv1a(hash, reinterpret_cast<const char16_t*>(cell->utf16()), cell->size());
        hash = fnv1a(hash, &kSeparator, 1);
    }
    return hash;
}

std::uint32_t lineCheck(const char* bytes, std::size_t size) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x01000193u;
    }
    return hash;
}

QString stateFilePath(const QString& importFile, const QString& suffix) {
    // One per import file however many files of that name there are.
    const QString path = absolute(importFile);
    const std::uint64_t hash =
        fnv1a(0xcbf29ce484222325ULL, reinterpret_cast<const char16_t*>(path.utf16()), path.size());
    return RunJournal::stateFolder() + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('-') +
           QString::number(hash, 16) + suffix;
}

QString RunJournal::stateFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))
                             ? QString::fromLocal8Bit(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarvik/journals");
}

RunJournal::RunJournal(const QString& importFile)
    : importFile_(absolute(importFile)), path_(pathFor(importFile)) {}

RunJournal::~RunJournal() {
    sync();
}

QString RunJournal::pathFor(const QString& importFile) {
    const QString beside = besideFile(importFile);
    const QString state = inStateFolder(importFile);
    if (os::entryFacts(systemPath(beside)).exists)
        return beside;
    if (os::entryFacts(systemPath(state)).exists)
        return state;
    return os::mayWriteFolder(systemPath(QFileInfo(beside).absolutePath())) ? beside : state;
}

// "<what> <path>: <why>", the system's words where it refused.
bool RunJournal::fail(const char* what, const Failure& failure) {
    const std::string& why = failure.detail.empty() ? failure.reason : failure.detail;
    error_ = QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path_, QString::fromLocal8Bit(why.c_str()));
    return false;
}

bool RunJournal::open() {
    if (open_)
        return true;
    path_ = pathFor(importFile_);
    if (os::entryFacts(systemPath(path_)).exists) {
        Result<std::unique_ptr<os::AppendFile>> existing =
            os::AppendFile::open(systemPath(path_), kMaxJournalSize);
        if (!existing)
            return fail("Cannot open the journal", existing.failure());
        file_ = std::move(*existing);
        open_ = true;
        // After a line cut short, the next event starts on a line of its own.
        return file_->size() == 0 || append("\n");
    }
    if (const Result<void> folder = os::makeFolders(systemPath(QFileInfo(path_).absolutePath())); !folder)
        return fail("Cannot create the folder of the journal", folder.failure());
    open_ = true; // made at the first event
    return true;
}

bool RunJournal::append(const QByteArray& line) {
    if (!open_) {
        error_ = QStringLiteral("The journal %1 is not open").arg(path_);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(syncMutex_);
        if (!syncFailure_.reason.empty())
            return fail("Cannot write the journal", syncFailure_);
    }
    if (!file_) {
        Result<std::unique_ptr<os::AppendFile>> made = os::AppendFile::create(systemPath(path_));
        if (!made)
            return fail("Cannot create the journal", made.failure());
        file_ = std::move(*made);
        QByteArray header = kHeader + escaped(importFile_);
        sealLine(header);
        if (const Result<void> written = file_->append(header.constData(), std::size_t(header.size()));
            !written)
            return fail("Cannot write the journal", written.failure());
    }
    if (const Result<void> written = file_->append(line.constData(), std::size_t(line.size())); !written)
        return fail("Cannot write the journal", written.failure());
    appended_.store(file_->size(), std::memory_order_release);
    return true;
}

bool RunJournal::event(char kind, int record, std::uint64_t hash, const QString* status, bool durable) {
    // Built in place: the journal's cost per record is a small part of a call's.
    char head[48];
    char* at = head;
    *at++ = kind;
    *at++ = ' ';
    at = std::to_chars(at, head + sizeof head, record).ptr;
    *at++ = ' ';
    char hex[16];
    const char* hexEnd = std::to_chars(hex, hex + sizeof hex, hash, 16).ptr;
    at = std::fill_n(at, 16 - (hexEnd - hex), '0');
    at = std::copy(static_cast<const char*>(hex), hexEnd, at);
    line_.resize(0); // keeps its room
    line_.append(head, at - head);
    if (status) {
        line_ += ' ';
        line_ += escaped(*status);
    }
    sealLine(line_);
    return append(line_) && (!durable || syncedByCaller_ || sync());
}

bool RunJournal::sending(int record, std::uint64_t hash) {
    // On the disk before the call goes out: with the verdicts before it, it is all a power loss
    // could take, and the record then reads as not known, which the next run settles.
    return event('S', record, hash, nullptr, true);
}

bool RunJournal::verdict(int record, std::uint64_t hash, const QString& status) {
    return event('V', record, hash, &status, false);
}

bool RunJournal::noVerdict(int record, std::uint64_t hash) {
    return event('N', record, hash, nullptr, false);
}

void RunJournal::awaitDurable() {
    const std::int64_t target = appended_.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock(syncMutex_);
    while (syncedUpTo_ < target && syncFailure_.reason.empty()) {
        if (syncing_) {
            syncDone_.wait(lock);
            continue;
        }
        // This one syncs for all: whatever is appended by now is covered.
        syncing_ = true;
        const std::int64_t upTo = appended_.load(std::memory_order_acquire);
        lock.unlock();
        const Result<void> synced = file_->sync();
        lock.lock();
        syncing_ = false;
        if (synced)
            syncedUpTo_ = std::max(syncedUpTo_, upTo);
        else
            syncFailure_ = synced.failure();
        syncDone_.notify_all();
    }
}

bool RunJournal::sync() {
    if (!file_)
        return true;
    awaitDurable();
    const std::lock_guard<std::mutex> lock(syncMutex_);
    if (!syncFailure_.reason.empty())
        return fail("Cannot write the journal", syncFailure_);
    return true;
}

bool RunJournal::remove() {
    file_.reset();
    open_ = false;
    appended_ = 0;
    {
        const std::lock_guard<std::mutex> lock(syncMutex_);
        syncedUpTo_ = 0;
    }
    // Only a journal this account made goes: anything else in its place is left alone.
    const os::EntryFacts facts = os::entryFacts(systemPath(path_));
    if (!facts.exists || !facts.isRegular || facts.owner != os::currentAccount())
        return true;
    if (const Result<void> removed = os::removeFile(systemPath(path_)); !removed)
        return fail("Cannot remove the journal", removed.failure());
    return true;
}

QString JournalRestore::message() const {
    switch (outcome) {
    case Restored: {
        QString text = QStringLiteral("Statuses of an interrupted import were restored: %1 records, %2 of them not "
                                      "known (sent, but no answer came)")
                           .arg(records)
                           .arg(notKnown);
        if (changed > 0)
            text += QStringLiteral("; %1 records were changed since and keep the status of the file")
                        .arg(changed);
        return text;
    }
    case NotMatching:
        return QStringLiteral(
                   "Statuses of an interrupted import were not restored: its records are not those "
                   "of the file (the file was changed since); the journal is kept as %1")
            .arg(journal);
    case Unreadable:
        return QStringLiteral("The journal %1 of an interrupted import cannot be read: %2")
            .arg(journal, reason);
    case NotTrusted:
        return QStringLiteral("The journal %1 was not applied and is left alone: %2").arg(journal, reason);
    case NoJournal:
        break;
    }
    return {};
}

JournalRestore restoreJournal(const QString& importFile, RecordTable& table, JournalUse use) {
    JournalRestore restore;
    restore.journal = RunJournal::pathFor(importFile);
    const std::string path = systemPath(restore.journal);
    if (!os::entryFacts(path).exists)
        return restore;
    Result<std::unique_ptr<os::TrustedReader>> reader = os::TrustedReader::open(path, kMaxJournalSize);
    if (!reader) {
        restore.reason = QString::fromLocal8Bit(reader.reason().c_str());
        restore.outcome = reader.kind() == FailureKind::AccessDenied || reader.kind() == FailureKind::Other
                              ? JournalRestore::Unreadable
                              : JournalRestore::NotTrusted;
        return restore;
    }
    JournalLines lines(**reader);
    QByteArray line;
    int damaged = 0;
    // A journal of another file is kept for a person to read; an editing open moves it out of
    // the way of the next run's.
    const auto notMatching = [&restore, use] {
        if (use == JournalUse::Edit) {
            const QString aside = restore.journal + QStringLiteral(".not-applied");
            (void)os::removeFile(systemPath(aside));
            if (os::renameFile(systemPath(restore.journal), systemPath(aside)))
                restore.journal = aside;
        }
        restore.outcome = JournalRestore::NotMatching;
        return restore;
    };
    if (!lines.next(line, damaged)) {
        if (!lines.error().isEmpty()) {
            restore.outcome = JournalRestore::Unreadable;
            restore.reason = lines.error();
        }
        return restore; // empty, or only a first line cut short: nothing was sent
    }
    bool checked = true;
    QByteArrayView header = line;
    if (header.startsWith(kHeaderV1)) {
        checked = false;
    } else if (const auto text = checkedLine(line); text && text->startsWith(kHeader)) {
        header = *text;
    } else {
        return notMatching();
    }
    if (unescaped(header.sliced(sizeof kHeader - 1)) != absolute(importFile))
        return notMatching();

    std::vector<Event> events;
    while (lines.next(line, damaged)) {
        if (line.isEmpty())
            continue; // where an append started after a line cut short
        const std::optional<QByteArrayView> text =
            checked ? checkedLine(line) : std::optional<QByteArrayView>(line);
        const std::optional<Event> event = text ? parseEvent(*text) : std::nullopt;
        if (event)
            events.push_back(*event);
        else
            ++damaged;
    }
    if (!lines.error().isEmpty()) {
        restore.outcome = JournalRestore::Unreadable;
        restore.reason = lines.error();
        return restore;
    }
    // Version 1 has no checks: a line that is not an event there is not a line this program wrote.
    if (!checked && damaged > 0)
        return notMatching();
    restore.damaged = damaged;
    if (events.empty())
        return restore; // a run that sent nothing has nothing to say

    RowFinder finder(table, events);
    std::vector<RecordState> states(static_cast<std::size_t>(table.rowCount()));
    std::vector<std::pair<int, std::uint64_t>> changed;
    for (const Event& event : events) {
        const int row = finder.rowOf(event);
        if (row < 0) {
            changed.emplace_back(event.position, event.hash);
            continue;
        }
        RecordState& state = states[row];
        state.touched = true;
        if (event.kind == 'S') {
            state.sent = true;
        } else if (event.kind == 'V') {
            state.sent = false;
            state.hasStatus = true;
            state.status = event.status;
        } else {
            state.sent = false; // no verdict: the status stays what it was
        }
    }
    std::sort(changed.begin(), changed.end());
    restore.changed = static_cast<int>(std::unique(changed.begin(), changed.end()) - changed.begin());
    if (restore.changed > 0 &&
        std::none_of(states.begin(), states.end(), [](const RecordState& state) { return state.touched; }))
        return notMatching(); // none of its records is in the file
    restore.outcome = JournalRestore::Restored;
    for (int row = 0; row < table.rowCount(); ++row) {
        const RecordState& state = states[row];
        if (!state.touched)
            continue;
        ++restore.records;
        if (state.sent) {
            table.setText(row, ImportStatusColumn, kNotKnownStatus);
            ++restore.notKnown;
        } else if (state.hasStatus) {
            table.setText(row, ImportStatusColumn, state.status);
        }
    }
    // The statuses are not in the file yet, even where a restored one equals the file's.
    if (restore.records > 0)
        table.setModified(true);
    return restore;
}

ImportVerdict settledVerdict(const QString& statusBefore, const ImportVerdict& verdict) {
    static const QString kAlreadyWaiting = QStringLiteral(" is already waiting for wait list type ");
    if (statusBefore != kNotKnownStatus || verdict.kind != ImportVerdict::Refused ||
        !verdict.reason.contains(kAlreadyWaiting))
        return verdict;
    ImportVerdict settled;
    settled.kind = ImportVerdict::Imported;
    return settled;
}
