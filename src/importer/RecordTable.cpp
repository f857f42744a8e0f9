#include "RecordTable.h"

#include "SortKey.h"

#include <algorithm>
#include <cstring>

namespace {

// The sort key of one record, carried through the sort so the comparison reads no cell twice.
struct RowKey {
    SortKey key;
    QByteArrayView text;
    int row;
};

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
    const std::size_t columns = static_cast<std::size_t>(data_.columnCount);
    std::vector<RowKey> keys(static_cast<std::size_t>(data_.rowCount));
    for (int row = 0; row < data_.rowCount; ++row) {
        const QByteArrayView text = data_.cell(row, column);
        keys[row] = RowKey{sortKeyOf(text), text, row};
    }
    const auto less = [](const RowKey& a, const RowKey& b) {
        if (a.key.rank != b.key.rank)
            return a.key.rank < b.key.rank;
        if (a.key.rank != SortRank::Text)
            return a.key.value < b.key.value;
        const int common = std::memcmp(a.text.data(), b.text.data(),
                                       static_cast<std::size_t>(std::min(a.text.size(), b.text.size())));
        return common != 0 ? common < 0 : a.text.size() < b.text.size();
    };
    if (order == Qt::AscendingOrder)
        std::stable_sort(keys.begin(), keys.end(), less);
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&less](const RowKey& a, const RowKey& b) { return less(b, a); });

    emit aboutToReorder();
    std::vector<CellSpan> cells(data_.cells.size());
    std::vector<int> oldRows(keys.size());
    for (std::size_t row = 0; row < keys.size(); ++row) {
        oldRows[row] = keys[row].row;
        std::copy_n(data_.cells.begin() + static_cast<std::ptrdiff_t>(keys[row].row * columns), columns,
                    cells.begin() + static_cast<std::ptrdiff_t>(row * columns));
    }
    data_.cells = std::move(cells);
    emit reordered(oldRows);
}

bool RecordTable::sortByHeading(int column) {
    if (!sortingEnabled_ || data_.rowCount < 2)
        return false;
    const bool reverse = column == sortColumn_ && sortOrder_ == Qt::AscendingOrder;
    sortBy(column, reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}
