#include "ImportFile.h"

#include "FileKind.h"
#include "RecordColumns.h"
#include "Files.h"
#include "RecordTable.h"
#include "SaveTarget.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {

constexpr char NoDelimiter = '\0';
constexpr char Quote = '"';

// The candidates in the order that breaks ties.
constexpr char candidates[] = {',', ';', '#', '\t', '|'};

// Where the field that begins with a double quote at open ends: at its closing quote (the first
// one not doubled), or at the end of the line when it has none.
qsizetype closingQuote(QByteArrayView line, qsizetype open) {
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line[i] != Quote)
            continue;
        if (i + 1 < line.size() && line[i + 1] == Quote)
            ++i;
        else
            return i;
    }
    return line.size();
}

// Occurrences of c in line; with loneOnly those not next to another c (one that ends the line
// always counts).
int countOf(QByteArrayView line, char c, bool loneOnly) {
    int count = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != c)
            continue;
        const bool last = i + 1 == line.size();
        if (!loneOnly || last || ((i == 0 || line[i - 1] != c) && line[i + 1] != c))
            ++count;
    }
    return count;
}

bool isCandidate(char c) {
    return std::memchr(candidates, c, sizeof candidates) != nullptr;
}

// Overwrites with double quotes every quoted field of line: one that begins with a double quote
// at the start of the line or right after a candidate, up to its closing quote. The candidates
// inside such a field separate nothing, so they are not counted when the delimiter is chosen:
// otherwise quoted cells holding many of one candidate would decide the split, and a saved file
// would not read back as the cells it was saved from.
void maskQuotedFields(QByteArray& line) {
    bool fieldStart = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (fieldStart && line[i] == Quote) {
            const qsizetype close = closingQuote(line, i);
            std::fill(line.begin() + i, line.begin() + std::min(close + 1, line.size()), Quote);
            i = close;
            fieldStart = false;
            continue;
        }
        fieldStart = isCandidate(line[i]);
    }
}

// The candidate with equal, non-zero counts in both lines and the highest count.
char agreedCandidate(QByteArrayView first, QByteArrayView second, bool loneOnly) {
    char best = NoDelimiter;
    int bestCount = 0;
    for (const char c : candidates) {
        const int count = countOf(first, c, loneOnly);
        if (count > bestCount && count == countOf(second, c, loneOnly)) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

char chooseDelimiter(QByteArrayView first, QByteArrayView second) {
    if (const char c = agreedCandidate(first, second, true))
        return c;
    if (const char c = agreedCandidate(first, second, false))
        return c;
    char best = NoDelimiter;
    int bestCount = 0;
    for (const char c : candidates) {
        const int count = std::max(countOf(first, c, false), countOf(second, c, false));
        if (count > bestCount) {
            best = c;
            bestCount = count;
        }
    }
    return best;
}

// Drops every CR of [begin, end) in place; returns the new end.
char* dropCarriageReturns(char* begin, char* end) {
    char* cr = static_cast<char*>(std::memchr(begin, '\r', end - begin));
    if (!cr)
        return end;
    char* out = cr;
    for (char* in = cr + 1; in < end; ++in)
        if (*in != '\r')
            *out++ = *in;
    return out;
}

// A file whose lines end in CR alone ("CSV (Macintosh)"): it has more lone CRs (not followed by
// an LF) than LFs, so its lone CRs are its line ends and become LFs in place. In any other file a
// lone CR is a stray one (such as the first of CR CR LF) and is dropped as the lines are read.
void endLinesAtLoneCarriageReturns(char* begin, char* end) {
    qsizetype lone = 0;
    qsizetype feeds = 0;
    for (char* at = begin; at < end; ++at) {
        if (*at == '\n')
            ++feeds;
        else if (*at == '\r' && (at + 1 == end || at[1] != '\n'))
            ++lone;
    }
    if (lone <= feeds)
        return;
    for (char* at = begin; at < end; ++at)
        if (*at == '\r' && (at + 1 == end || at[1] != '\n'))
            *at = '\n';
}

// Replaces each doubled double quote of [begin, end) by one, in place; returns the new end.
char* undoubleQuotes(char* begin, char* end) {
    char* quote = static_cast<char*>(std::memchr(begin, Quote, end - begin));
    if (!quote)
        return end;
    char* out = quote;
    for (char* in = quote; in < end; ++in) {
        *out++ = *in;
        if (*in == Quote && in + 1 < end && in[1] == Quote)
            ++in;
    }
    return out;
}

// Splits lines into cells, rewriting quoted fields in place inside the pool.
class LineReader {
public:
    LineReader(TableData& data, char delimiter) : data_(data), delimiter_(delimiter) {
        base_ = data_.pool.data();
    }

    void readLine(char* p, char* end) {
        rowStarts_.push_back(static_cast<std::uint32_t>(data_.cells.size()));
        if (p == end)
            return; // an empty line: a record of empty cells
        for (;;) {
            char* next;
            if (*p == Quote) {
                next = readQuoted(p, end);
            } else {
                char* delimiter = findDelimiter(p, end);
                if (delimiter == end) {
                    readLastUnquoted(p, end);
                    return;
                }
                addCell(p, delimiter);
                next = delimiter;
            }
            if (next == end)
                return;
            p = next + 1;
            if (p == end) {
                addCell(p, p); // the empty field after a delimiter that ends the line
                return;
            }
        }
    }

    std::size_t rowCount() const { return rowStarts_.size(); }

    // Lays the cells out as rows of equal width; false when they would be more than MaxCellCount.
    bool finish() {
        if (rowStarts_.empty())
            rowStarts_.push_back(0); // an empty file: one empty record
        const std::size_t rows = rowStarts_.size();
        rowStarts_.push_back(static_cast<std::uint32_t>(data_.cells.size()));
        std::uint32_t widest = 0;
        bool even = true;
        for (std::size_t row = 0; row < rows; ++row) {
            const std::uint32_t width = rowStarts_[row + 1] - rowStarts_[row];
            even = even && (row == 0 || width == widest);
            widest = std::max(widest, width);
        }
        const std::size_t columns = std::max<std::size_t>(widest, RecordColumnCount);
        if (rows > MaxCellCount / columns)
            return false;
        data_.rowCount = static_cast<int>(rows);
        data_.columnCount = static_cast<int>(columns);
        if (even && widest == columns)
            return true;
        std::vector<CellSpan> cells(rows * columns);
        for (std::size_t row = 0; row < rows; ++row)
            std::copy(data_.cells.begin() + rowStarts_[row], data_.cells.begin() + rowStarts_[row + 1],
                      cells.begin() + static_cast<std::ptrdiff_t>(row * columns));
        data_.cells = std::move(cells);
        return true;
    }

private:
    // Fields are short: a plain loop beats a library call per field.
    char* findDelimiter(char* p, char* end) const {
        if (delimiter_ == NoDelimiter)
            return end;
        while (p < end && *p != delimiter_)
            ++p;
        return p;
    }

    // A field that begins with a double quote, at p. Returns the delimiter after it, or end.
    char* readQuoted(char* p, char* end) {
        char* out = p; // the text moves left over the opening quote
        char* in = p + 1;
        for (;;) {
            char* quote = static_cast<char*>(std::memchr(in, Quote, end - in));
            char* stop = quote ? quote : end;
            std::memmove(out, in, stop - in);
            out += stop - in;
            if (!quote) {
                addCell(p, out); // no closing quote: the field runs to the end of the line
                return end;
            }
            if (quote + 1 < end && quote[1] == Quote) {
                *out++ = Quote;
                in = quote + 2;
                continue;
            }
            addCell(p, out);
            return findDelimiter(quote + 1, end); // text behind the closing quote is dropped
        }
    }

    // The text after the last delimiter when it does not begin with a double quote: a double quote
    // that ends it is removed and doubled double quotes stand for one.
    void readLastUnquoted(char* p, char* end) {
        if (end > p && end[-1] == Quote)
            --end;
        addCell(p, undoubleQuotes(p, end));
    }

    void addCell(const char* begin, const char* end) {
        data_.cells.push_back(
            CellSpan{static_cast<std::uint32_t>(begin - base_), static_cast<std::uint32_t>(end - begin)});
    }

    TableData& data_;
    const char delimiter_;
    const char* base_;
    std::vector<std::uint32_t> rowStarts_;
};

// The line at p without its line break, with the line's CRs dropped in place.
struct Line {
    char* begin;
    char* end;  // end of the line's text
    char* next; // first byte of the next line; nullptr for a line longer than MaxLineSize
};

Line lineAt(char* p, char* fileEnd) {
    char* feed = static_cast<char*>(std::memchr(p, '\n', fileEnd - p));
    char* end = feed ? feed : fileEnd;
    if (end - p > MaxLineSize)
        return Line{p, end, nullptr};
    return Line{p, dropCarriageReturns(p, end), feed ? feed + 1 : fileEnd};
}

TableData refused(QString* error, const QString& why) {
    if (error)
        *error = why;
    return TableData();
}

QString tooManyCells() {
    return QStringLiteral("The file has more cells (records times columns) than the %1 a table can hold.")
        .arg(MaxCellCount);
}

// The first two lines with their CRs dropped and their quoted fields masked, without touching the
// file's bytes. A line past MaxLineSize is refused later: only its start is copied.
QByteArray copyOfLine(const char* p, const char* fileEnd, const char** next) {
    const char* feed = static_cast<const char*>(std::memchr(p, '\n', fileEnd - p));
    const char* end = feed ? feed : fileEnd;
    *next = feed ? feed + 1 : fileEnd;
    QByteArray line(p, std::min<qsizetype>(end - p, MaxLineSize + 1));
    line.removeIf([](char c) { return c == '\r'; });
    maskQuotedFields(line);
    return line;
}

// A cell holding the delimiter, a double quote or another candidate delimiter goes in quotes, so
// that reading the saved file chooses the comma again and splits at the same places.
bool needsQuotes(QByteArrayView cell) {
    for (const char c : cell)
        if (c == Quote || isCandidate(c))
            return true;
    return false;
}

// Writes cell at out in double quotes; returns the end.
char* writeQuoted(char* out, QByteArrayView cell) {
    *out++ = Quote;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const char c = cell[i];
        if (c == '\r' && i + 1 < cell.size() && cell[i + 1] == '\n')
            continue; // CR LF is written as LF
        *out++ = c;
        if (c == Quote)
            *out++ = Quote;
    }
    *out++ = Quote;
    return out;
}

} // namespace

TableData readImportFile(QByteArray bytes, QString* error) {
    TableData data;
    data.encoding = detectFileEncoding(bytes);
    if (isUtf16(data.encoding)) {
        QByteArray utf8;
        if (!utf16ToUtf8(bytes, data.encoding, utf8))
            return refused(error, QStringLiteral("The file begins like UTF-16 text but is not well-formed UTF-16."));
        if (utf8.size() >= MaxFileSize)
            return refused(error, QStringLiteral("The file's text is larger than %1 bytes.").arg(MaxFileSize - 1));
        bytes = std::move(utf8);
    }
    if (const QString why = whyNotText(bytes); !why.isEmpty())
        return refused(error, why);
    data.pool = std::move(bytes);
    char* p = data.pool.data(); // detaches once, if the caller kept a copy
    char* const fileEnd = p + data.pool.size();
    endLinesAtLoneCarriageReturns(p, fileEnd);
    if (data.encoding == FileEncoding::Utf8WithBom)
        p += Utf8BomSize;

    const char* afterFirst;
    const char* unused;
    const QByteArray first = copyOfLine(p, fileEnd, &afterFirst);
    const QByteArray second = afterFirst < fileEnd ? copyOfLine(afterFirst, fileEnd, &unused) : QByteArray();
    const char delimiter = chooseDelimiter(first, second);

    // Room for the cells of lines like the first one, with a margin for shorter lines.
    const qsizetype firstFields = delimiter == NoDelimiter ? 1 : first.count(delimiter) + 1;
    const qsizetype lines = (fileEnd - p) / (first.size() + 2) * 5 / 4 + 1;
    data.cells.reserve(std::min(
        static_cast<std::size_t>(lines * std::max<qsizetype>(firstFields, RecordColumnCount)), MaxCellCount));

    LineReader reader(data, delimiter);
    while (p < fileEnd) {
        const Line line = lineAt(p, fileEnd);
        if (!line.next)
            return refused(error, QStringLiteral("Line %1 is longer than %2 bytes.")
                                      .arg(reader.rowCount() + 1)
                                      .arg(MaxLineSize));
        reader.readLine(line.begin, line.end);
        if (data.cells.size() > MaxCellCount || reader.rowCount() > MaxCellCount / RecordColumnCount)
            return refused(error, tooManyCells());
        p = line.next;
    }
    if (!reader.finish())
        return refused(error, tooManyCells());
    return data;
}

QByteArray writeImportFile(const TableData& data) {
    // Room for the worst case (every cell quoted, every byte a doubled quote); pages never written
    // are never touched.
    qsizetype bound = Utf8BomSize + static_cast<qsizetype>(data.rowCount) * (data.columnCount + 2);
    for (const CellSpan& span : data.cells)
        bound += 2 * qsizetype(span.size) + 2;
    QByteArray bytes(bound, Qt::Uninitialized);
    char* out = bytes.data();
    const bool withBom = data.encoding == FileEncoding::Utf8WithBom;
    if (withBom)
        out = std::copy_n(Utf8Bom, Utf8BomSize, out);
    for (int row = 0; row < data.rowCount; ++row) {
        for (int column = 0; column < data.columnCount; ++column) {
            if (column > 0)
                *out++ = ',';
            const QByteArrayView cell = data.cell(row, column);
            // A file that began with the bytes of a byte-order mark or of another kind of file's
            // signature would not read back as this cell: in quotes it begins with a quote.
            const bool startsLikeBom = row == 0 && column == 0 && !withBom && !isUtf16(data.encoding) &&
                                       (cell.startsWith(Utf8Bom) || startsLikeAnotherKind(cell));
            if (cell.isEmpty()) {
                *out++ = Quote;
                *out++ = Quote;
            } else if (needsQuotes(cell) || startsLikeBom) {
                out = writeQuoted(out, cell);
            } else {
                out = std::copy_n(cell.data(), cell.size(), out);
            }
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    return isUtf16(data.encoding) ? utf8ToUtf16(bytes, data.encoding) : bytes;
}

namespace {

// Follows the lines of a file while it is read, so that a line past its limit is refused before
// the rest of the file is held: a line ends at an LF or at a CR that no LF follows.
class LineLengthWatch {
public:
    // The bytes of a UTF-16 file are two to a character.
    void setLimit(qsizetype limit) { limit_ = limit; }

    // Looks at bytes[from, bytes.size()); atEnd when no byte follows. False with the number of the
    // line that is too long.
    bool follow(const QByteArray& bytes, bool atEnd, int& line) {
        const qsizetype end = bytes.size() - (atEnd || bytes.isEmpty() ? 0 : 1); // a CR's next byte must be known
        for (qsizetype i = from_; i < end; ++i) {
            const char c = bytes[i];
            if (c != '\n' && c != '\r')
                continue;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                continue; // CR LF: the LF ends it
            if (i - start_ > limit_)
                break;
            ++lines_;
            start_ = i + 1;
        }
        from_ = std::max(from_, end);
        line = lines_ + 1;
        return std::min(from_, end) - start_ <= limit_;
    }

private:
    qsizetype limit_ = MaxLineSize;
    qsizetype from_ = 0;
    qsizetype start_ = 0;
    int lines_ = 0;
};

constexpr qint64 ReadChunk = 1 << 20;

} // namespace

bool readImportFileAt(const QString& path, TableData& data, QString* reason) {
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (file.size() >= MaxFileSize)
        return fail(QStringLiteral("The file is larger than %1 bytes.").arg(MaxFileSize - 1));
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(file.size()) + 1);
    LineLengthWatch watch;
    int line = 0;
    for (;;) {
        const qsizetype at = bytes.size();
        bytes.resize(at + ReadChunk);
        const qint64 got = file.read(bytes.data() + at, ReadChunk);
        bytes.resize(at + std::max<qint64>(got, 0));
        if (got < 0)
            return fail(file.errorString());
        if (at == 0 && isUtf16(detectFileEncoding(bytes)))
            watch.setLimit(2 * MaxLineSize + 2);
        if (bytes.size() >= MaxFileSize)
            return fail(QStringLiteral("The file is larger than %1 bytes.").arg(MaxFileSize - 1));
        if (!watch.follow(bytes, got == 0, line))
            return fail(QStringLiteral("Line %1 is longer than %2 bytes.").arg(line).arg(MaxLineSize));
        if (got == 0)
            break;
    }
    QString why;
    data = readImportFile(std::move(bytes), &why);
    if (!why.isEmpty())
        return fail(why);
    return true;
}

bool openImportFile(const QString& path, RecordTable& table, QString* reason) {
    TableData data;
    if (!readImportFileAt(path, data, reason))
        return false;
    table.load(std::move(data));
    return true;
}

bool isSaveTarget(const QString& path, QString* reason) {
    const Result<QString> target = resolveSaveTarget(path);
    if (!target && reason)
        *reason = QString::fromLocal8Bit(target.reason().c_str());
    return target.ok();
}

bool saveImportFile(RecordTable& table, const QString& path, QString* reason) {
    const Result<QString> target = resolveSaveTarget(path);
    // A link is written through and stays a link; the file keeps its owner, group and mode.
    const Result<void> saved =
        target ? os::replaceFile(QFile::encodeName(*target).toStdString(), writeImportFile(table.data()).toStdString())
               : Result<void>(target.failure());
    if (!saved) {
        if (reason)
            *reason = QString::fromLocal8Bit(saved.reason().c_str());
        return false;
    }
    table.setModified(false);
    return true;
}
