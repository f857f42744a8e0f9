#pragma once
// Builds a table's cells from cells that come in any order with their place (a workbook's sheet),
// the one place that knows how TableData lays its cells out besides the text reader.
#include "TableData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <vector>

class TableBuilder {
public:
    // The most cells (rows times columns, at least six columns) the table may reach.
    explicit TableBuilder(std::size_t maxCells);

    // Sets the UTF-8 text of a cell; false when the table would grow past its bound. Empty texts
    // are not stored (they are what an unset cell holds). A line break (CR LF, CR or LF) becomes
    // one blank: an import file holds a record a line, so the saved records read back as these.
    bool setCell(int row, int column, QByteArrayView utf8);
    // Every cell of the range takes the text of its top-left cell, as the range is shown.
    void addMerge(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Lowers the bound to a small multiple of the size of the part the cells come from (with a
    // floor for small sheets): repeated rows and cells, and merged ranges, would otherwise let a
    // few bytes become millions of cells, where a text file's cells are bounded by its bytes.
    void limitByPartSize(qsizetype bytes);
    // Whether take() had more merged cells to fill than the bound allows (it filled none past it).
    bool overBudget() const { return overBudget_; }

    int rowCount() const { return rows_; }
    // The cells, UTF-8, with at least six columns and one row.
    TableData take();

private:
    struct Placed {
        int row;
        int column;
        CellSpan span;
    };
    struct Merge {
        int firstRow, firstColumn, lastRow, lastColumn;
    };
    std::size_t maxCells_;
    QByteArray pool_;
    std::vector<Placed> placed_;
    std::vector<Merge> merges_;
    int rows_ = 0;
    int columns_ = 0;
    bool overBudget_ = false;
};

// When the first record's cells name the columns (PATIENT, INSTITUTION, TYPE, TYPE MODIFIER,
// DESIRED DATE, IMPORT STATUS, without regard to case or surrounding blanks, at least two of
// them): drops that row and puts each named column in its place; columns it does not name follow
// the six in their order. Returns whether the row was a header.
bool takeHeaderRow(TableData& data);

// The given rows of a table, in that order, sharing its bytes (at least one row, empty when none
// is given).
TableData selectRows(const TableData& data, const std::vector<int>& rows);
