#include "HeaderLines.h"

#include "RecordTable.h"

#include <algorithm>

namespace {

// The rows from..to of data, their cells still pointing into data's (shared) bytes.
TableData rowsOf(const TableData& data, int from, int to) {
    TableData rows = data;
    const auto columns = static_cast<std::size_t>(data.columnCount);
    rows.cells.assign(data.cells.begin() + static_cast<long>(from * columns),
                      data.cells.begin() + static_cast<long>(to * columns));
    rows.rowCount = to - from;
    return rows;
}

} // namespace

HeaderLines HeaderLines::take(RecordTable& table, int count) {
    HeaderLines header;
    count = std::clamp(count, 0, table.rowCount());
    if (count == 0)
        return header;
    const TableData data = table.data();
    header.rows_ = rowsOf(data, 0, count);
    table.load(rowsOf(data, count, data.rowCount));
    return header;
}

void HeaderLines::putBack(RecordTable& table) const {
    if (rows_.rowCount == 0)
        return;
    TableData merged = table.data();
    const auto columns = static_cast<std::size_t>(merged.columnCount);
    std::vector<CellSpan> cells;
    cells.reserve(static_cast<std::size_t>(rows_.rowCount) * columns + merged.cells.size());
    // The header's bytes join the edited pool of the records, as an edit's do.
    for (int row = 0; row < rows_.rowCount; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            const QByteArrayView bytes = column < static_cast<std::size_t>(rows_.columnCount)
                                             ? rows_.cell(row, static_cast<int>(column))
                                             : QByteArrayView();
            CellSpan span;
            span.offset = static_cast<std::uint32_t>(merged.edited.size()) | CellSpan::EditedBit;
            span.size = static_cast<std::uint32_t>(bytes.size());
            merged.edited.append(bytes.data(), bytes.size());
            cells.push_back(span);
        }
    }
    cells.insert(cells.end(), merged.cells.begin(), merged.cells.end());
    merged.cells = std::move(cells);
    merged.rowCount += rows_.rowCount;
    table.load(std::move(merged));
}
