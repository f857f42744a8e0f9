#include "HeaderLines.h"

#include "RecordTable.h"

#include <algorithm>
#include <numeric>

namespace {

// Rows from..to of data, sharing its bytes; a table of no rows when from is to.
TableData rowsOf(const TableData& data, int from, int to) {
    if (from == to)
        return TableData::fromSpans(data.encoding, data.pool, {}, 0, data.columnCount);
    std::vector<int> rows(static_cast<std::size_t>(to - from));
    std::iota(rows.begin(), rows.end(), from);
    return data.withRows(rows);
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
    const TableData& records = table.data();
    if (records.rowCount == 0) {
        table.load(TableData(rows_));
        return;
    }
    // Room for the header above the records, the records' rows shared; the header's bytes join the
    // edited bytes, as an edit's do.
    std::vector<int> order(static_cast<std::size_t>(rows_.rowCount), 0);
    for (int row = 0; row < records.rowCount; ++row)
        order.push_back(row);
    TableData merged = records.withRows(order);
    merged.widen(rows_.columnCount);
    for (int row = 0; row < rows_.rowCount; ++row)
        for (int column = 0; column < merged.columnCount; ++column)
            merged.setCell(row, column,
                           column < rows_.columnCount ? rows_.cell(row, column).toByteArray() : QByteArray());
    table.load(std::move(merged));
}
