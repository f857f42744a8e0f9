#pragma once
// The grid's edits of many cells at once, on the table: paste, fill down, replace and the fix of
// one value everywhere. None writes IMPORT STATUS (only the import run does); each changes only
// the cells whose text differs, and says how many it changed. The caller makes them one undo step.
#include "CellBlock.h"

#include <QString>

#include <functional>
#include <vector>

class RecordTable;

// The cells of records (in the grid's order) and columns first to last that a block goes into.
struct CellRange {
    std::vector<int> records;
    int firstColumn = 0;
    int lastColumn = 0;
};

// The block into the selected range from its top-left cell. A range that holds the block a whole
// number of times over (a single cell copied into many) takes it repeated, as spreadsheets paste
// it; otherwise the block is written from the top-left over as many records (of recordsFromTop,
// the records the grid shows from the range's first on) and columns as it has, as far as the
// table reaches, without widening it. Cells of IMPORT STATUS are passed over; cells the block
// leaves out keep their text.
struct PasteResult {
    int changed = 0;
    int skippedStatus = 0; // cells of the block that fell on IMPORT STATUS
    int cannotTravel = 0;  // pasted cells that cannot travel in a record (RecordRules.h)
};
PasteResult pasteBlock(RecordTable& table, const CellRange& range, const CellBlock& block,
                       const std::vector<int>& recordsFromTop);

// The text of the range's first record into the others, column by column.
int fillDown(RecordTable& table, const CellRange& range);

// Every occurrence of find in the cells of column (or of every column but IMPORT STATUS when
// column is -1) replaced with replacement.
int replaceInCells(RecordTable& table, int column, const QString& find, const QString& replacement,
                   Qt::CaseSensitivity sensitivity);

// Every cell of column whose whole text is from (in the records that pass the filter) set to to.
int replaceValue(RecordTable& table, int column, const QString& from, const QString& to,
                 const std::function<bool(int record)>& filter = {});
