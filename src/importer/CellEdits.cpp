/*
 * Carries out edits over many cells of a RecordTable and counts the cells that really changed.
 * Each edit picks its records and columns, works out the new text and hands it to write, which
 * alone stores it. Because write turns down a cell that already holds the text, repeating a paste
 * or a fill down changes nothing and returns zero.
 */
#include "CellEdits.h"

#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordTable.h"

#include <algorithm>

namespace {

// Sets a cell unless it is IMPORT STATUS or already holds the text; whether it changed.
bool write(RecordTable& table, int record, int column, const QString& text) {
    // The bounds are tested before the text is read, so a cell outside the table is refused
    // without being touched.
    if (column == ImportStatusColumn || column < 0 || column >= table.columnCount() || record < 0 ||
        record >= table.rowCount() || table.text(record, column) == text)
        return false;
    table.setText(record, column, text);
    return true;
}

} // namespace

PasteResult pasteBlock(RecordTable& table, const CellRange& range, const CellBlock& block,
                       const std::vector<int>& recordsFromTop) {
    PasteResult result;
    if (block.empty() || recordsFromTop.empty())
        return result;
    const int blockRows = int(block.size());
    // The widest row sets the block's width. It is a divisor below, so at least one row must have
    // a cell; readCellBlock gives every row one.
    int blockColumns = 0;
    for (const std::vector<QString>& row : block)
        blockColumns = std::max(blockColumns, int(row.size()));
    const int rangeRows = int(range.records.size());
    const int rangeColumns = range.lastColumn - range.firstColumn + 1;
    // One cell into 3 records by 2 columns repeats, as 6 > 1 and nothing remains. Two rows into 3
    // records do not, as 3 % 2 is 1, and are written once.
    const bool repeated = rangeRows >= blockRows && rangeColumns >= blockColumns &&
                          rangeRows % blockRows == 0 && rangeColumns % blockColumns == 0 &&
                          rangeRows * rangeColumns > blockRows * blockColumns;
    const int rows = repeated ? rangeRows : std::min(blockRows, int(recordsFromTop.size()));
    const int columns =
        repeated ? rangeColumns : std::min(blockColumns, table.columnCount() - range.firstColumn);
    const std::vector<int>& records = repeated ? range.records : recordsFromTop;
    for (int row = 0; row < rows; ++row) {
        // Wraps only when repeated: 2 rows over 4 records are taken as 0, 1, 0, 1.
        const std::vector<QString>& source = block[std::size_t(row % blockRows)];
        for (int offset = 0; offset < columns; ++offset) {
            const int column = range.firstColumn + offset;
            const std::size_t sourceColumn = std::size_t(offset % blockColumns);
            if (sourceColumn >= source.size())
                continue; // a shorter line of a text editor
            // Tested after the shorter-line check, so only cells the block really has count as
            // skipped.
            if (column == ImportStatusColumn) {
                ++result.skippedStatus;
                continue;
            }
            const QString& text = source[sourceColumn];
            if (write(table, records[std::size_t(row)], column, text)) {
                ++result.changed;
                // The text is stored either way; this only counts, and leaves out cells that
                // already held it.
                if (!travelProblem(text).isEmpty())
                    ++result.cannotTravel;
            }
        }
    }
    return result;
}

int fillDown(RecordTable& table, const CellRange& range) {
    int changed = 0;
    if (range.records.size() < 2)
        return changed;
    for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
        if (column == ImportStatusColumn)
            continue;
        // The first record is the source, so an empty cell there empties the ones below.
        const QString top = table.text(range.records.front(), column);
        for (std::size_t row = 1; row < range.records.size(); ++row)
            changed += write(table, range.records[row], column, top) ? 1 : 0;
    }
    return changed;
}

int replaceInCells(RecordTable& table, int column, const QString& find, const QString& replacement,
                   Qt::CaseSensitivity sensitivity) {
    int changed = 0;
    // An empty find would match in every text.
    if (find.isEmpty())
        return changed;
    const int first = column < 0 ? 0 : column;
    const int last = column < 0 ? table.columnCount() - 1 : column;
    for (int record = 0; record < table.rowCount(); ++record) {
        for (int c = first; c <= last; ++c) {
            if (c == ImportStatusColumn)
                continue;
            QString text = table.text(record, c);
            if (!text.contains(find, sensitivity))
                continue;
            text.replace(find, replacement, sensitivity);
            // A replacement can give back the same text, as abc to ABC without regard to case on a
            // cell holding ABC; that is not counted.
            changed += write(table, record, c, text) ? 1 : 0;
        }
    }
    return changed;
}

// Compares whole cells, letter case included, so an empty from fills the empty cells. The filter
// is asked only about records that match.
int replaceValue(RecordTable& table, int column, const QString& from, const QString& to,
                 const std::function<bool(int record)>& filter) {
    int changed = 0;
    for (int record = 0; record < table.rowCount(); ++record)
        if (table.text(record, column) == from && (!filter || filter(record)))
            changed += write(table, record, column, to) ? 1 : 0;
    return changed;
}
