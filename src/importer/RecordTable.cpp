#include "RecordTable.h"

#include "SortKey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The sort key of one record. Ranks compare first; then numbers and dates by value, texts by their
// first 16 bytes, so that most comparisons read no cell; texts with the same first bytes compare
// whole. The row comes last, so that an unstable sort puts equal records in file order.
struct RowKey {
    std::uint64_t high; // a number's or date's value, or a text's bytes 0 to 7 (big-endian, zero-padded)
    std::uint64_t low;  // a text's bytes 8 to 15
    std::uint32_t row;
    SortRank rank;
};

// The bits of a value, as an unsigned integer in the order of the values (values are never NaN).
std::uint64_t orderedBits(double value) {
    value += 0.0; // -0 and 0 are the same value
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits & (std::uint64_t(1) << 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

// Eight bytes of text from position `from`, the first one highest; zeros past the end.
std::uint64_t bigEndianBytes(QByteArrayView text, qsizetype from) {
    std::uint64_t bytes = 0;
    for (qsizetype i = from; i < from + 8; ++i)
        bytes = bytes << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return bytes;
}

RowKey rowKey(QByteArrayView text, int row) {
    const SortKey key = sortKeyOf(text);
    if (key.rank == SortRank::Text)
        return {bigEndianBytes(text, 0), bigEndianBytes(text, 8), static_cast<std::uint32_t>(row), key.rank};
    return {orderedBits(key.value), 0, static_cast<std::uint32_t>(row), key.rank};
}

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const int common =
        std::memcmp(a.data(), b.data(), static_cast<std::size_t>(std::min(a.size(), b.size())));
    if (common != 0)
        return common;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Three-way comparison of the keys of two cells of column; rows do not count.
int compareKeys(const RowKey& a, const RowKey& b, const TableData& data, int column) {
    if (a.rank != b.rank)
        return a.rank < b.rank ? -1 : 1;
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
        return a.low < b.low ? -1 : 1;
    if (a.rank != SortRank::Text)
        return 0;
    return compareBytes(data.cell(static_cast<int>(a.row), column),
                        data.cell(static_cast<int>(b.row), column));
}

// Moves row oldRows[r] to row r for every r, in place: each cycle of the permutation with one row
// held aside.
void permuteRows(std::vector<CellSpan>& cells, std::size_t columns, const std::vector<int>& oldRows) {
    std::vector<bool> placed(oldRows.size());
    std::vector<CellSpan> held(columns);
    const auto rowAt = [&cells, columns](std::size_t row) {
        return cells.begin() + static_cast<std::ptrdiff_t>(row * columns);
    };
    for (std::size_t start = 0; start < oldRows.size(); ++start) {
        if (placed[start] || static_cast<std::size_t>(oldRows[start]) == start)
            continue;
        std::copy_n(rowAt(start), columns, held.begin());
        std::size_t to = start;
        for (std::size_t from = static_cast<std::size_t>(oldRows[to]); from != start;
             from = static_cast<std::size_t>(oldRows[to])) {
            std::copy_n(rowAt(from), columns, rowAt(to));
            placed[to] = true;
            to = from;
        }
        std::copy_n(held.begin(), columns, rowAt(to));
        placed[to] = true;
    }
}

// Lays cells out again for a wider row.
void widen(TableData& data, int columnCount) {
    std::vector<CellSpan> cells(static_cast<std::size_t>(data.rowCount) * columnCount);
    for (int row = 0; row < data.rowCount; ++row)
        std::copy_n(data.cells.begin() + static_cast<std::ptrdiff_t>(row) * data.columnCount,
                    data.columnCount, cells.begin() + static_cast<std::ptrdiff_t>(row) * columnCount);
    data.cells = std::move(cells);
    data.columnCount = columnCount;
}

} // namespace

RecordTable::RecordTable(QObject* parent) : QObject(parent) {
    data_.columnCount = RecordColumnCount;
}

QString RecordTable::text(int row, int column) const {
    return decodeText(data_.cell(row, column), data_.encoding);
}

QByteArray RecordTable::bytes(int row, int column) const {
    return data_.cell(row, column).toByteArray();
}

void RecordTable::setText(int row, int column, const QString& text) {
    const QByteArray bytes = encodeText(text, data_.encoding);
    if (data_.cell(row, column) == bytes)
        return;
    emit cellAboutToChange(row, column);
    span(row, column) = appendBytes(bytes);
    emit cellChanged(row, column);
    setModified(true);
}

void RecordTable::fillColumn(int column, const QString& text) {
    const QByteArray bytes = encodeText(text, data_.encoding);
    bool changed = false;
    for (int row = 0; row < data_.rowCount && !changed; ++row)
        changed = data_.cell(row, column) != bytes;
    if (!changed)
        return;
    emit columnAboutToChange(column);
    const CellSpan shared = appendBytes(bytes);
    for (int row = 0; row < data_.rowCount; ++row)
        span(row, column) = shared;
    emit columnChanged(column);
    setModified(true);
}

// Spans may be shared (pre-set values), so changed bytes always go to the pool's end.
CellSpan RecordTable::appendBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return CellSpan{};
    const CellSpan span{static_cast<std::uint32_t>(data_.edited.size()) | CellSpan::EditedBit,
                        static_cast<std::uint32_t>(bytes.size())};
    data_.edited.append(bytes);
    return span;
}

void RecordTable::load(TableData data) {
    emit aboutToReset();
    if (data.columnCount < data_.columnCount)
        widen(data, data_.columnCount);
    data_ = std::move(data);
    // A file's records are in file order: the sort setting starts as at first.
    sortColumn_ = ImportStatusColumn;
    sortOrder_ = Qt::AscendingOrder;
    emit wasReset();
    setModified(false);
}

void RecordTable::clear() {
    emit aboutToReset();
    const int columns = data_.columnCount;
    data_ = TableData{};
    data_.columnCount = columns;
    emit wasReset();
    setModified(false);
}

void RecordTable::setModified(bool modified) {
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

void RecordTable::sortBy(int column, Qt::SortOrder order) {
    sortColumn_ = column;
    sortOrder_ = order;
    if (data_.rowCount >= 2)
        reorderBy(column, order);
    emit sortChanged();
}

void RecordTable::reorderBy(int column, Qt::SortOrder order) {
    std::vector<int> oldRows(static_cast<std::size_t>(data_.rowCount));
    {
        std::vector<RowKey> keys(oldRows.size());
        for (int row = 0; row < data_.rowCount; ++row)
            keys[static_cast<std::size_t>(row)] = rowKey(data_.cell(row, column), row);
        const int direction = order == Qt::AscendingOrder ? 1 : -1;
        const auto less = [this, column, direction](const RowKey& a, const RowKey& b) {
            const int c = compareKeys(a, b, data_, column);
            return c != 0 ? c * direction < 0 : a.row < b.row;
        };
        std::sort(keys.begin(), keys.end(), less);
        for (std::size_t row = 0; row < keys.size(); ++row)
            oldRows[row] = static_cast<int>(keys[row].row);
    }
    emit aboutToReorder();
    permuteRows(data_.cells, static_cast<std::size_t>(data_.columnCount), oldRows);
    emit reordered(oldRows);
}

bool RecordTable::sortByHeading(int column) {
    if (!sortingEnabled_ || data_.rowCount < 2)
        return false;
    const bool reverse = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
    sortBy(column, reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}
