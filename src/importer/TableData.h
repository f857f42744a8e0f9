#pragma once
#include "TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

// Where the bytes of one cell lie: in the file's bytes, or with EditedBit set in the edited bytes.
struct CellSpan {
    static constexpr std::uint32_t EditedBit = 0x80000000u;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Files must be smaller than this.
constexpr qsizetype MaxFileSize = CellSpan::EditedBit;

// The cells of a file as bytes in the file's encoding, rowCount rows of columnCount cells.
// Reading keeps the file's own bytes as the pool, so a cell nobody changed keeps exactly the bytes
// it was read with; the bytes of changed cells go to a separate, small pool, so an edit never
// copies the file's bytes.
// A row read from a line takes a few bytes beside the pool: its cells are moved together within
// the line's bytes, one byte apart, so that the row needs only where it starts and the size of
// each cell (a byte). A row with a changed cell, or with a cell longer than 255 bytes, keeps a span
// per cell instead; a column filled with one text keeps one span for all rows
// that have no span of their own.
class TableData {
public:
    FileEncoding encoding = FileEncoding::Windows1252;
    QByteArray pool;
    int rowCount = 0;
    int columnCount = 0;

    QByteArrayView cell(int row, int column) const;
    // Where the cell's bytes lie (in the pool, or in the edited bytes).
    CellSpan span(int row, int column) const { return spanOf(row, column); }

    // A table of rows * columns spans of pool, row-major, in any order (a workbook's cells).
    static TableData fromSpans(FileEncoding encoding, QByteArray pool, const std::vector<CellSpan>& spans,
                               int rows, int columns);
    // The given rows, in that order (a row may come more than once), sharing the bytes; one empty
    // row when none is given.
    TableData withRows(const std::vector<int>& rows) const;

    // Reading, line by line: addRow, then the line's cells in order as spans of the pool that do
    // not overlap (their bytes are moved within the pool). A line whose cells lie at least one
    // byte apart (a delimiter) takes a byte a cell, any other a span a cell. layOut makes every
    // row `columns` wide (at least as wide as the widest line, which widestRow tells).
    void reserve(std::size_t lines, std::size_t cellsPerLine); // a guess, to save regrowing
    void addRow();
    void addCell(std::uint32_t offset, std::uint32_t size);
    std::size_t readRowCount() const { return rows_.size(); }
    std::size_t readCellCount() const { return readCells_; }
    int widestRow();
    void layOut(int columns);

    // Changing: the cell's bytes, or one copy of them for the whole column.
    void setCell(int row, int column, const QByteArray& bytes);
    void fillColumn(int column, const QByteArray& bytes);
    // Rows columns wide, the cells added empty; never narrower.
    void widen(int columns);
    // Moves row oldRows[r] to row r for every r.
    void permuteRows(const std::vector<int>& oldRows);

private:
    static constexpr std::uint32_t SpansBit = 0x80000000u;
    CellSpan spanOf(int row, int column) const;
    QByteArrayView text(CellSpan span) const;
    CellSpan appendEdited(const QByteArray& bytes);
    void endLine();
    void giveSpans(int row); // the row keeps a span per cell from now on

    // Per row: the pool offset of its first cell, or SpansBit and the index of its spans in spans_.
    std::vector<std::uint32_t> rows_;
    // columnCount per row: the size of each cell, which begins one byte after the one before.
    std::vector<std::uint8_t> sizes_;
    std::vector<CellSpan> spans_;                 // columnCount per row that has spans
    std::vector<std::optional<CellSpan>> filled_; // per column, once one is filled
    QByteArray edited_;

    // While reading: the current line's cells, and where each line's sizes begin once lines of
    // different widths were read (a row with spans has zeros there).
    std::vector<CellSpan> line_;
    std::vector<std::uint32_t> lineStarts_;
    std::vector<std::vector<CellSpan>> spanLines_;
    std::size_t readCells_ = 0;
    int firstWidth_ = -1; // lines of the first line's width need no lineStarts_
    bool lineEnded_ = true;
};
