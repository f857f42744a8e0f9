#include "RunJournal.h"

#include "ImportRun.h"
#include "RecordTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kHeader[] = "tarvik-journal 1 ";
constexpr auto kSyncInterval = std::chrono::seconds(1);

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
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

QString unescaped(const QByteArray& bytes) {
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

QString stateFolder() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))
                             ? QString::fromLocal8Bit(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/tarvik/journals");
}

QString besideFile(const QString& importFile) {
    return absolute(importFile) + QStringLiteral(".tarvik-journal");
}

QString inStateFolder(const QString& importFile) {
    // One journal per import file however many files of that name there are.
    const QString path = absolute(importFile);
    const std::uint64_t hash = fnv1a(0xcbf29ce484222325ULL, reinterpret_cast<const char16_t*>(path.utf16()),
                                     path.size());
    return stateFolder() + QLatin1Char('/') + QFileInfo(path).fileName() + QLatin1Char('-') +
           QString::number(hash, 16) + QStringLiteral(".tarvik-journal");
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

std::uint64_t cellsHash(const ImportRecordCells& cells) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    static constexpr char16_t kSeparator = 0xFFFF; // a noncharacter: in no cell's text
    for (const QString* cell : {&cells.patient, &cells.institution, &cells.type, &cells.modifier,
                                &cells.desiredDate}) {
        hash = fnv1a(hash, reinterpret_cast<const char16_t*>(cell->utf16()), cell->size());
        hash = fnv1a(hash, &kSeparator, 1);
    }
    return hash;
}

RunJournal::RunJournal(const QString& importFile)
    : importFile_(absolute(importFile)), path_(pathFor(importFile)) {}

RunJournal::~RunJournal() {
    if (fd_ >= 0) {
        if (unsynced_)
            ::fdatasync(fd_);
        ::close(fd_);
    }
}

QString RunJournal::pathFor(const QString& importFile) {
    const QString beside = besideFile(importFile);
    const QString state = inStateFolder(importFile);
    if (QFileInfo::exists(beside))
        return beside;
    if (QFileInfo::exists(state))
        return state;
    return ::access(QFile::encodeName(QFileInfo(beside).absolutePath()).constData(), W_OK | X_OK) == 0 ? beside
                                                                                                     : state;
}

bool RunJournal::fail(const QString& what) {
    error_ = QStringLiteral("%1 %2: %3").arg(what, path_, systemError());
    return false;
}

bool RunJournal::open() {
    if (fd_ >= 0)
        return true;
    path_ = pathFor(importFile_);
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return fail(QStringLiteral("Cannot create the folder of the journal"));
    // The journal holds patient records: for the user alone, as the state folder is.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(QStringLiteral("Cannot open the journal"));
    fd_ = fd;
    lastSync_ = std::chrono::steady_clock::now();
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end == 0 && !append(kHeader + escaped(importFile_) + '\n'))
        return false;
    return true;
}

bool RunJournal::append(const QByteArray& line) {
    if (fd_ < 0) {
        error_ = QStringLiteral("The journal %1 is not open").arg(path_);
        return false;
    }
    ssize_t written;
    do
        written = ::write(fd_, line.constData(), static_cast<std::size_t>(line.size()));
    while (written < 0 && errno == EINTR);
    if (written != line.size()) {
        if (written >= 0)
            errno = ENOSPC; // a short write to a file: the disk or the file size limit is full
        return fail(QStringLiteral("Cannot write the journal"));
    }
    unsynced_ = true;
    if (std::chrono::steady_clock::now() - lastSync_ >= kSyncInterval)
        return sync();
    return true;
}

bool RunJournal::event(char kind, int record, std::uint64_t hash, const QString* status) {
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
    line_ += '\n';
    return append(line_);
}

bool RunJournal::sending(int record, std::uint64_t hash) {
    return event('S', record, hash, nullptr);
}

bool RunJournal::verdict(int record, std::uint64_t hash, const QString& status) {
    return event('V', record, hash, &status);
}

bool RunJournal::noVerdict(int record, std::uint64_t hash) {
    return event('N', record, hash, nullptr);
}

bool RunJournal::sync() {
    if (fd_ < 0)
        return true;
    lastSync_ = std::chrono::steady_clock::now();
    if (::fdatasync(fd_) != 0)
        return fail(QStringLiteral("Cannot write the journal"));
    unsynced_ = false;
    return true;
}

bool RunJournal::remove() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        unsynced_ = false;
    }
    if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT)
        return fail(QStringLiteral("Cannot remove the journal"));
    return true;
}

QString JournalRestore::message() const {
    switch (outcome) {
    case Restored:
        return QStringLiteral(
                   "Statuses of an interrupted import were restored: %1 records, %2 of them not known "
                   "(sent, but no answer came)")
            .arg(records)
            .arg(notKnown);
    case NotMatching:
        return QStringLiteral("Statuses of an interrupted import were not restored: its records are not those "
                              "of the file (the file was changed since); the journal is kept as %1")
            .arg(journal);
    case Unreadable:
        return QStringLiteral("The journal %1 of an interrupted import cannot be read").arg(journal);
    case NoJournal:
        break;
    }
    return {};
}

JournalRestore restoreJournal(const QString& importFile, RecordTable& table) {
    JournalRestore restore;
    restore.journal = RunJournal::pathFor(importFile);
    QFile file(restore.journal);
    if (!file.exists())
        return restore;
    if (!file.open(QIODevice::ReadOnly)) {
        restore.outcome = JournalRestore::Unreadable;
        return restore;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    lines.removeLast(); // after the last line feed: empty, or a line cut short
    // A journal that does not fit is kept for a person to read, out of the way of the next run's.
    const auto notMatching = [&restore] {
        const QString aside = restore.journal + QStringLiteral(".not-applied");
        QFile::remove(aside);
        if (QFile::rename(restore.journal, aside))
            restore.journal = aside;
        restore.outcome = JournalRestore::NotMatching;
        return restore;
    };
    if (lines.isEmpty() || !lines.first().startsWith(kHeader) ||
        unescaped(lines.first().mid(sizeof kHeader - 1)) != absolute(importFile))
        return notMatching();

    const int rows = table.rowCount();
    std::vector<std::uint64_t> hashes(static_cast<std::size_t>(rows));
    std::unordered_multimap<std::uint64_t, int> rowsByHash;
    for (int row = 0; row < rows; ++row) {
        hashes[row] = cellsHash(importRecordCells(table, row));
        rowsByHash.emplace(hashes[row], row);
    }
    // The record an event names: at its position, else the first with its cells (the table was
    // sorted before that run).
    const auto find = [&](const QByteArray& position, const QByteArray& hashHex) {
        bool positionOk = false;
        bool hashOk = false;
        const int at = position.toInt(&positionOk);
        const std::uint64_t hash = hashHex.toULongLong(&hashOk, 16);
        if (!positionOk || !hashOk || hashHex.size() != 16)
            return -1;
        if (at >= 0 && at < rows && hashes[at] == hash)
            return at;
        const auto found = rowsByHash.find(hash);
        return found == rowsByHash.end() ? -1 : found->second;
    };

    // The last event of each record decides: sent without an answer, a new status, or none.
    enum class Last { None, Sent, Status, Answered };
    std::vector<Last> last(static_cast<std::size_t>(rows), Last::None);
    std::vector<QString> statuses(static_cast<std::size_t>(rows));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() < 3)
            return notMatching();
        const int row = find(fields[1], fields[2]);
        if (row < 0)
            return notMatching();
        const QByteArray& kind = fields[0];
        if (kind == "S" && fields.size() == 3) {
            last[row] = Last::Sent;
        } else if (kind == "N" && fields.size() == 3) {
            last[row] = Last::Answered;
        } else if (kind == "V" && fields.size() >= 4) {
            const qsizetype start = fields[0].size() + fields[1].size() + fields[2].size() + 3;
            statuses[row] = unescaped(lines[i].mid(start));
            last[row] = Last::Status;
        } else {
            return notMatching();
        }
    }

    // A journal without events (a run that sent nothing) has nothing to say.
    restore.outcome = lines.size() > 1 ? JournalRestore::Restored : JournalRestore::NoJournal;
    for (int row = 0; row < rows; ++row) {
        if (last[row] == Last::None)
            continue;
        ++restore.records;
        if (last[row] == Last::Sent) {
            table.setText(row, ImportStatusColumn, kNotKnownStatus);
            ++restore.notKnown;
        } else if (last[row] == Last::Status)
            table.setText(row, ImportStatusColumn, statuses[row]);
    }
    // The statuses are not in the file yet, even where a restored one equals the file's.
    if (restore.records > 0)
        table.setModified(true);
    return restore;
}
