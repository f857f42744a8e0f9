/*
 * Gathers a sheet's cells and merged ranges in any order, then lays them out as one row-major
 * table of spans into a single pool of UTF-8 bytes. Nothing is placed while cells and ranges come
 * in; take() sets the cells first and fills the merges from them afterwards. The cell bound is
 * tested both as cells arrive and as merges are filled, so it has to be lowered before the first
 * cell to hold for all of them. The functions on a finished table rearrange spans and leave the
 * text bytes alone.
 */
#include "TableBuilder.h"

#include "RecordColumns.h"

#include <QHash>

#include <algorithm>
#include <utility>

TableBuilder::TableBuilder(std::size_t maxCells) : maxCells_(maxCells) {}

// Works only downwards, as the smaller bound is kept. A part of 1,000 bytes gets the floor of
// 65,536 cells, since four a byte would be just 4,000; one of 100,000 bytes gets 400,000 unless
// the bound was lower already.
void TableBuilder::limitByPartSize(qsizetype bytes) {
    constexpr std::size_t floor = std::size_t(1) << 16;
    constexpr std::size_t cellsPerByte = 4;
    maxCells_ = std::min(maxCells_, std::max(floor, std::size_t(bytes) * cellsPerByte));
}

bool TableBuilder::setCell(int row, int column, QByteArrayView utf8) {
    if (row < 0 || column < 0)
        return false;
    const int rows = std::max(rows_, row + 1);
    const int columns = std::max(columns_, column + 1);
    // Counted at the width take() will give the table: 10 rows of 3 columns count as 60 cells, not
    // 30.
    if (std::size_t(rows) * std::size_t(std::max(columns, RecordColumnCount)) > maxCells_)
        return false;
    // Set before the test for an empty text, so that an empty cell still stretches the table.
    rows_ = rows;
    columns_ = columns;
    if (utf8.isEmpty())
        return true;
    // Keeps every offset below MaxFileSize, whose bit marks a span of edited bytes.
    if (pool_.size() + utf8.size() >= MaxFileSize)
        return false;
    const qsizetype start = pool_.size();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue; // the LF that follows stands for both
        pool_.append(c == '\r' || c == '\n' ? ' ' : c);
    }
    // The size is measured on the pool, not on utf8, as a CR LF pair shrinks to one byte: "a\r\nb"
    // comes in with 4 bytes and is stored as "a b" with 3.
    const CellSpan span{std::uint32_t(start), std::uint32_t(pool_.size() - start)};
    placed_.push_back({row, column, span});
    return true;
}

void TableBuilder::addMerge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    if (firstRow >= 0 && firstColumn >= 0 && lastRow >= firstRow && lastColumn >= firstColumn)
        merges_.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

TableData TableBuilder::take() {
    TableData data;
    data.encoding = FileEncoding::Utf8;
    data.rowCount = std::max(rows_, 1);
    data.columnCount = std::max(columns_, RecordColumnCount);
    data.cells.assign(std::size_t(data.rowCount) * std::size_t(data.columnCount), CellSpan{});
    const auto at = [&](int row, int column) -> CellSpan& {
        return data.cells[std::size_t(row) * std::size_t(data.columnCount) + std::size_t(column)];
    };
    for (const Placed& cell : placed_)
        at(cell.row, cell.column) = cell.span; // a later cell of the same place wins
    // A merge reaches no further than the cells the sheet has; all merges together fill no more
    // cells than the bound (overlapping ranges would otherwise fill the same cells over and over).
    std::size_t filled = 0;
    for (const Merge& merge : merges_) {
        if (merge.firstRow >= data.rowCount || merge.firstColumn >= data.columnCount)
            continue;
        const int lastRow = std::min(merge.lastRow, data.rowCount - 1);
        const int lastColumn = std::min(merge.lastColumn, data.columnCount - 1);
        // Charged before any cell is written, so a range that would pass the bound is left out
        // whole, with those after it. In a table of 10 rows, a merge of rows 8 to 20 over two
        // columns is cut at row 9 and costs 4 cells.
        filled += std::size_t(lastRow - merge.firstRow + 1) * std::size_t(lastColumn - merge.firstColumn + 1);
        if (filled > maxCells_) {
            overBudget_ = true;
            break;
        }
        const CellSpan value = at(merge.firstRow, merge.firstColumn);
        for (int row = merge.firstRow; row <= lastRow; ++row)
            for (int column = merge.firstColumn; column <= lastColumn; ++column)
                at(row, column) = value;
    }
    data.pool = std::move(pool_);
    placed_.clear();
    merges_.clear();
    return data;
}

bool takeHeaderRow(TableData& data) {
    if (data.rowCount < 1)
        return false;
    // Which record column each of the sheet's columns names, or -1.
    std::vector<int> named(std::size_t(data.columnCount), -1);
    std::vector<bool> taken(RecordColumnCount, false);
    int names = 0;
    for (int column = 0; column < data.columnCount; ++column) {
        const QString text = QString::fromUtf8(data.cell(0, column)).trimmed();
        for (int record = 0; record < RecordColumnCount; ++record) {
            // Each heading is given out once: a second column with the same heading counts as
            // unnamed and goes after the record columns.
            if (!taken[std::size_t(record)] &&
                text.compare(recordColumnHeading(record), Qt::CaseInsensitive) == 0) {
                named[std::size_t(column)] = record;
                taken[std::size_t(record)] = true;
                ++names;
                break;
            }
        }
    }
    if (names < 2)
        return false;
    // Where each sheet column goes: named ones to their place, the others after the six, but for
    // those empty throughout (the padding of a narrow sheet), which go nowhere.
    const auto emptyThroughout = [&](int column) {
        for (int row = 0; row < data.rowCount; ++row)
            if (!data.cell(row, column).isEmpty())
                return false;
        return true;
    };
    std::vector<int> target(std::size_t(data.columnCount), -1);
    int next = RecordColumnCount;
    for (int column = 0; column < data.columnCount; ++column) {
        if (named[std::size_t(column)] >= 0)
            target[std::size_t(column)] = named[std::size_t(column)];
        else if (!emptyThroughout(column))
            target[std::size_t(column)] = next++;
    }
    const int columns = std::max(next, RecordColumnCount);
    // A sheet with nothing but a header becomes one empty record, as a table keeps at least one
    // row.
    const int rows = std::max(data.rowCount - 1, 1);
    std::vector<CellSpan> cells(std::size_t(rows) * std::size_t(columns), CellSpan{});
    for (int row = 1; row < data.rowCount; ++row)
        for (int column = 0; column < data.columnCount; ++column)
            if (target[std::size_t(column)] >= 0)
                cells[std::size_t(row - 1) * std::size_t(columns) +
                      std::size_t(target[std::size_t(column)])] =
                    data.cells[std::size_t(row) * std::size_t(data.columnCount) + std::size_t(column)];
    data.cells = std::move(cells);
    data.rowCount = rows;
    data.columnCount = columns;
    return true;
}

// The row numbers must be valid, as they index the cells directly. A row given twice gets two
// copies of its spans, both pointing to the same bytes.
TableData selectRows(const TableData& data, const std::vector<int>& rows) {
    TableData selected;
    selected.encoding = data.encoding;
    selected.pool = data.pool;
    selected.edited = data.edited;
    selected.columnCount = data.columnCount;
    selected.rowCount = std::max<int>(int(rows.size()), 1);
    selected.cells.reserve(std::size_t(selected.rowCount) * std::size_t(data.columnCount));
    for (const int row : rows) {
        const auto first = data.cells.begin() + std::ptrdiff_t(row) * data.columnCount;
        selected.cells.insert(selected.cells.end(), first, first + data.columnCount);
    }
    selected.cells.resize(std::size_t(selected.rowCount) * std::size_t(data.columnCount), CellSpan{});
    return selected;
}
