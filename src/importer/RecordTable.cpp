#include "RecordTable.h"

#include "SortKey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The sort key of one record, twelve bytes, so that a large file's keys stay small beside it.
// Ranks compare first; then numbers and dates by value, texts by the eight bytes after what every
// text of the column begins with, so that most comparisons read no cell; texts with the same such
// bytes compare whole. The row comes last, so that an unstable sort puts equal records in file
// order. Rows are far fewer than 2^30 (MaxCellCount), which leaves the rank room beside the row.
struct RowKey {
    std::uint32_t high; // a number's or date's value, or eight bytes of text (big-endian, zero-padded)
    std::uint32_t low;
    std::uint32_t rankAndRow;
    std::uint64_t value() const { return std::uint64_t(high) << 32 | low; }
    std::uint32_t rank() const { return rankAndRow >> 30; }
    int row() const { return static_cast<int>(rankAndRow & ((1u << 30) - 1)); }
};

RowKey rowKey(SortRank rank, std::uint64_t value, int row) {
    return {static_cast<std::uint32_t>(value >> 32), static_cast<std::uint32_t>(value),
            static_cast<std::uint32_t>(rank) << 30 | static_cast<std::uint32_t>(row)};
}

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

// How many of the first `upTo` bytes a and b have in common.
qsizetype commonPrefix(QByteArrayView a, QByteArrayView b, qsizetype upTo) {
    const qsizetype limit = std::min({upTo, a.size(), b.size()});
    qsizetype same = 0;
    while (same < limit && a[same] == b[same])
        ++same;
    return same;
}

int compareBytes(QByteArrayView a, QByteArrayView b) {
    const int common =
        std::memcmp(a.data(), b.data(), static_cast<std::size_t>(std::min(a.size(), b.size())));
    if (common != 0)
        return common;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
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
    data_.setCell(row, column, bytes);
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
    data_.fillColumn(column, bytes);
    emit columnChanged(column);
    setModified(true);
}

void RecordTable::load(TableData data) {
    emit aboutToReset();
    if (data.columnCount < data_.columnCount)
        data.widen(data_.columnCount);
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
    const auto rows = static_cast<std::size_t>(data_.rowCount);
    std::vector<RowKey> keys(rows);
    {
        QByteArrayView firstText;
        qsizetype prefix = -1; // what every text so far begins with; -1 before the first
        for (int row = 0; row < data_.rowCount; ++row) {
            const QByteArrayView text = data_.cell(row, column);
            const SortKey key = sortKeyOf(text);
            keys[static_cast<std::size_t>(row)] =
                rowKey(key.rank, key.rank == SortRank::Text ? 0 : orderedBits(key.value), row);
            if (key.rank != SortRank::Text)
                continue;
            if (prefix < 0)
                firstText = text, prefix = text.size();
            else
                prefix = commonPrefix(firstText, text, prefix);
        }
        for (RowKey& key : keys)
            if (key.rank() == static_cast<std::uint32_t>(SortRank::Text))
                key =
                    rowKey(SortRank::Text, bigEndianBytes(data_.cell(key.row(), column), prefix), key.row());
        const int direction = order == Qt::AscendingOrder ? 1 : -1;
        const auto less = [&](const RowKey& a, const RowKey& b) {
            int c = 0;
            if (a.rank() != b.rank())
                c = a.rank() < b.rank() ? -1 : 1;
            else if (a.value() != b.value())
                c = a.value() < b.value() ? -1 : 1;
            else if (a.rank() == static_cast<std::uint32_t>(SortRank::Text))
                c = compareBytes(data_.cell(a.row(), column), data_.cell(b.row(), column));
            return c != 0 ? c * direction < 0 : a.row() < b.row();
        };
        std::sort(keys.begin(), keys.end(), less);
    }
    std::vector<int> oldRows(rows);
    for (std::size_t row = 0; row < rows; ++row)
        oldRows[row] = keys[row].row();
    std::vector<RowKey>().swap(
        keys); // before the rows move: the keys and what follows are never held at once
    emit aboutToReorder();
    data_.permuteRows(oldRows);
    emit reordered(oldRows);
}

bool RecordTable::sortByHeading(int column) {
    if (!sortingEnabled_ || data_.rowCount < 2)
        return false;
    const bool reverse = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
    sortBy(column, reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}
