/*
 * Holds a table as one pool of bytes with small records per row, and turns a place into a view of
 * its bytes. Reading adds rows and cells and ends with layOut; a line is closed when the next one
 * begins or the reading ends, and is then either packed into a start and byte sizes or kept as
 * spans. Lookups rely on the uniform width that layOut sets. Edits leave the pool alone: they
 * append to edited_ and point spans there. Row and column numbers must lie within the table.
 */
#include "TableData.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t MaxCellBytes = 0xFF; // what the byte of a size can hold

// Blocks of `from` width elements laid out `to` wide, the added ones `empty`.
template <typename T>
std::vector<T> widened(const std::vector<T>& items, std::size_t from, std::size_t to, T empty) {
    // A width of 0 has no blocks and would divide by zero. Otherwise {1, 2, 3, 4} taken from width
    // 2 to 3 with 0 as the empty element gives {1, 2, 0, 3, 4, 0}.
    const std::size_t blocks = from == 0 ? 0 : items.size() / from;
    std::vector<T> wide(blocks * to, empty);
    for (std::size_t block = 0; block < blocks; ++block)
        std::copy_n(items.begin() + static_cast<std::ptrdiff_t>(block * from), from,
                    wide.begin() + static_cast<std::ptrdiff_t>(block * to));
    return wide;
}

} // namespace

QByteArrayView TableData::text(CellSpan span) const {
    if (span.offset & CellSpan::EditedBit)
        return QByteArrayView(edited_.constData() + (span.offset & ~CellSpan::EditedBit), span.size);
    return QByteArrayView(pool.constData() + span.offset, span.size);
}

// The order of the cases matters: a row's own spans win over a filled column, and that wins over
// the packed sizes. In a packed row that starts at 100 with sizes 3, 0 and 5, the third cell
// begins at 100 + 4 + 1 = 105.
CellSpan TableData::spanOf(int row, int column) const {
    const std::uint32_t base = rows_[static_cast<std::size_t>(row)];
    const std::size_t columns = static_cast<std::size_t>(columnCount);
    if (base & SpansBit)
        return spans_[(base & ~SpansBit) * columns + static_cast<std::size_t>(column)];
    if (!filled_.empty() && filled_[static_cast<std::size_t>(column)])
        return *filled_[static_cast<std::size_t>(column)];
    const std::uint8_t* sizes = sizes_.data() + static_cast<std::size_t>(row) * columns;
    std::uint32_t begin = base;
    for (int before = 0; before < column; ++before)
        begin += sizes[before] + 1u;
    return CellSpan{begin, sizes[column]};
}

QByteArrayView TableData::cell(int row, int column) const {
    return text(spanOf(row, column));
}

void TableData::addRow() {
    // The line before must be closed while its row is still the last of rows_, as endLine writes
    // to rows_.back().
    endLine();
    line_.clear();
    rows_.push_back(0); // set by endLine
    lineEnded_ = false;
}

void TableData::addCell(std::uint32_t offset, std::uint32_t size) {
    line_.push_back(CellSpan{offset, size});
    ++readCells_;
}

// Runs once per line, however often it is called; widestRow and layOut both call it for the last
// line, which no addRow follows.
void TableData::endLine() {
    if (lineEnded_)
        return;
    lineEnded_ = true;
    const std::size_t width = line_.size();
    if (firstWidth_ < 0)
        firstWidth_ = static_cast<int>(width);
    // With a first width of 3 and a third line of 2 cells, the two earlier lines get the starts 0
    // and 3, and the third gets 6, the present size of sizes_.
    if (lineStarts_.empty() && width != static_cast<std::size_t>(firstWidth_)) {
        // The first line of another width: from now on each line's sizes are found through lineStarts_.
        for (std::size_t row = 0; row + 1 < rows_.size(); ++row)
            lineStarts_.push_back(static_cast<std::uint32_t>(row * static_cast<std::size_t>(firstWidth_)));
    }
    if (!lineStarts_.empty() || width != static_cast<std::size_t>(firstWidth_))
        lineStarts_.push_back(static_cast<std::uint32_t>(sizes_.size()));
    // Each cell moves left to one byte after the one before.
    const std::uint64_t base = width == 0 ? 0 : line_.front().offset;
    // Tests the whole line before a byte moves, since cells can only be packed leftwards. In the
    // line "ab","c" with its quotes, the cells lie at 1 (size 2) and 6 (size 1); the second may
    // start at 4 at the earliest, so it fits and moves there. Cells that touch, overlap or come
    // out of order do not fit.
    std::uint64_t at = base;
    bool fits = true;
    for (const CellSpan& span : line_) {
        fits = fits && span.offset >= at && span.size <= MaxCellBytes;
        at += std::uint64_t(span.size) + 1;
    }
    if (!fits) {
        // The index counts lines with spans; layOut appends them to spans_ in the same order,
        // which makes it the block number there. The zeros added to sizes_ keep the later lines'
        // starts right.
        rows_.back() = SpansBit | static_cast<std::uint32_t>(spanLines_.size());
        spanLines_.push_back(line_);
        sizes_.resize(sizes_.size() + width, 0);
        return;
    }
    at = base;
    char* const bytesOfPool = width == 0 ? nullptr : pool.data();
    for (const CellSpan& span : line_) {
        // A cell may overlap its own new place, hence memmove. Going left to right, it never
        // covers a later cell that has yet to move, as the test above left room for each.
        if (at != span.offset)
            std::memmove(bytesOfPool + at, bytesOfPool + span.offset, span.size);
        at += span.size + 1;
        sizes_.push_back(static_cast<std::uint8_t>(span.size));
    }
    rows_.back() = static_cast<std::uint32_t>(base);
}

void TableData::reserve(std::size_t lines, std::size_t cellsPerLine) {
    rows_.reserve(lines);
    sizes_.reserve(lines * cellsPerLine);
}

// Meant for the time before layOut, which drops the line starts this reads. Without them every
// line has the first line's width, or there is no line and the answer is 0.
int TableData::widestRow() {
    endLine();
    if (lineStarts_.empty())
        return std::max(firstWidth_, 0);
    std::size_t widest = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const std::size_t end = row + 1 < rows_.size() ? lineStarts_[row + 1] : sizes_.size();
        widest = std::max<std::size_t>(widest, end - lineStarts_[row]);
    }
    return static_cast<int>(widest);
}

void TableData::layOut(int columns) {
    endLine();
    const std::size_t width = static_cast<std::size_t>(columns);
    rowCount = static_cast<int>(rows_.size());
    columnCount = columns;
    // When every line already has the wanted width, sizes_ is in its final form and is kept.
    // Otherwise it is rebuilt; a narrower width than the widest line would make the copy run into
    // the next row.
    if (!lineStarts_.empty() || static_cast<std::size_t>(std::max(firstWidth_, 0)) != width) {
        std::vector<std::uint8_t> sizes(rows_.size() * width, 0);
        const std::size_t lineWidth = static_cast<std::size_t>(std::max(firstWidth_, 0));
        for (std::size_t row = 0; row < rows_.size(); ++row) {
            if (rows_[row] & SpansBit)
                continue;
            const std::size_t begin = lineStarts_.empty() ? row * lineWidth : lineStarts_[row];
            const std::size_t end = lineStarts_.empty()      ? begin + lineWidth
                                    : row + 1 < rows_.size() ? lineStarts_[row + 1]
                                                             : sizes_.size();
            std::copy(sizes_.begin() + static_cast<std::ptrdiff_t>(begin),
                      sizes_.begin() + static_cast<std::ptrdiff_t>(end),
                      sizes.begin() + static_cast<std::ptrdiff_t>(row * width));
        }
        sizes_ = std::move(sizes);
    }
    for (std::vector<CellSpan>& line : spanLines_) {
        // Added cells are empty spans, like the zero sizes of packed rows. The computed start of
        // such a packed cell may lie past its line, but with size 0 no byte is read from it.
        line.resize(width);
        spans_.insert(spans_.end(), line.begin(), line.end());
    }
    // Swapping with a temporary gives the memory back, which clear() would not do.
    std::vector<std::uint32_t>().swap(lineStarts_);
    std::vector<std::vector<CellSpan>>().swap(spanLines_);
    std::vector<CellSpan>().swap(line_);
    // Capacity past the rows stays unused and untouched: no copy to shrink it.
}

CellSpan TableData::appendEdited(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return CellSpan{};
    const CellSpan span{static_cast<std::uint32_t>(edited_.size()) | CellSpan::EditedBit,
                        static_cast<std::uint32_t>(bytes.size())};
    edited_.append(bytes);
    return span;
}

void TableData::giveSpans(int row) {
    std::uint32_t& base = rows_[static_cast<std::size_t>(row)];
    if (base & SpansBit)
        return;
    const std::size_t columns = static_cast<std::size_t>(columnCount);
    const auto index = static_cast<std::uint32_t>(spans_.size() / columns);
    // spanOf must still see the packed row here, so base changes only after the loop. A filled
    // column's text is copied into the row's spans as well, so the row looks the same afterwards.
    for (int column = 0; column < columnCount; ++column)
        spans_.push_back(spanOf(row, column));
    base = SpansBit | index;
}

// Spans may be shared (pre-set values), so changed bytes always go to the edited bytes' end.
void TableData::setCell(int row, int column, const QByteArray& bytes) {
    giveSpans(row);
    const std::size_t index = rows_[static_cast<std::size_t>(row)] & ~SpansBit;
    spans_[index * static_cast<std::size_t>(columnCount) + static_cast<std::size_t>(column)] =
        appendEdited(bytes);
}

void TableData::fillColumn(int column, const QByteArray& bytes) {
    const CellSpan shared = appendEdited(bytes);
    filled_.resize(static_cast<std::size_t>(columnCount));
    filled_[static_cast<std::size_t>(column)] = shared;
    // Rows with their own spans do not look at filled_, so their cell is replaced directly: for
    // column 2 of 6 these are the elements 2, 8, 14 and so on.
    for (std::size_t at = static_cast<std::size_t>(column); at < spans_.size();
         at += static_cast<std::size_t>(columnCount))
        spans_[at] = shared;
}

void TableData::widen(int columns) {
    if (columns <= columnCount)
        return;
    const auto from = static_cast<std::size_t>(columnCount), to = static_cast<std::size_t>(columns);
    // rows_ needs no change, because it holds block numbers and pool offsets, neither of which
    // depends on the width.
    sizes_ = widened<std::uint8_t>(sizes_, from, to, 0);
    spans_ = widened<CellSpan>(spans_, from, to, CellSpan{});
    if (!filled_.empty())
        filled_.resize(to);
    columnCount = columns;
}

// Gathered into new arrays, which reads each old row once and writes in order: faster than moving
// rows in place along the permutation's cycles, and smaller than the sort keys that came before.
void TableData::permuteRows(const std::vector<int>& oldRows) {
    const auto width = static_cast<std::size_t>(columnCount);
    std::vector<std::uint32_t> rows(oldRows.size());
    std::vector<std::uint8_t> sizes(oldRows.size() * width);
    for (std::size_t row = 0; row < oldRows.size(); ++row) {
        const auto from = static_cast<std::size_t>(oldRows[row]);
        // The block number moves with the row, so spans_ stays in place. Each old row is expected
        // once: two copies would share a block, and an edit of one would show in the other.
        rows[row] = rows_[from];
        std::copy_n(sizes_.begin() + static_cast<std::ptrdiff_t>(from * width), width,
                    sizes.begin() + static_cast<std::ptrdiff_t>(row * width));
    }
    rows_ = std::move(rows);
    sizes_ = std::move(sizes);
}

TableData TableData::fromSpans(FileEncoding encoding, QByteArray pool, const std::vector<CellSpan>& spans,
                               int rows, int columns) {
    TableData data;
    data.encoding = encoding;
    data.pool = std::move(pool);
    // Goes through the same steps as reading a file, so each row is packed where its spans allow
    // it and keeps spans where not.
    for (int row = 0; row < rows; ++row) {
        data.addRow();
        for (int column = 0; column < columns; ++column) {
            const CellSpan& span = spans[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                                         static_cast<std::size_t>(column)];
            data.addCell(span.offset, span.size);
        }
    }
    data.layOut(columns);
    return data;
}

TableData TableData::withRows(const std::vector<int>& rows) const {
    TableData selected = *this;
    const auto width = static_cast<std::size_t>(columnCount);
    selected.rows_.assign(std::max<std::size_t>(rows.size(), 1), 0);
    selected.sizes_.assign(selected.rows_.size() * width, 0);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto from = static_cast<std::size_t>(rows[row]);
        selected.rows_[row] = rows_[from];
        std::copy_n(sizes_.begin() + static_cast<std::ptrdiff_t>(from * width), width,
                    selected.sizes_.begin() + static_cast<std::ptrdiff_t>(row * width));
    }
    // A row chosen more than once gets spans of its own for each further copy, so that changing
    // one copy's cells leaves the others as they are.
    if (width > 0) {
        // Packed rows need no such care, as setCell gives them their own spans when they change.
        // If row 4 uses block 1 of 3 and is chosen twice, the first copy keeps block 1 and the
        // second gets block 3.
        std::vector<bool> taken(spans_.size() / width, false);
        for (std::uint32_t& base : selected.rows_) {
            if (!(base & SpansBit))
                continue;
            const std::size_t index = base & ~SpansBit;
            if (!taken[index]) {
                taken[index] = true;
                continue;
            }
            const auto copy = static_cast<std::uint32_t>(selected.spans_.size() / width);
            for (std::size_t column = 0; column < width; ++column) {
                const CellSpan span = selected.spans_[index * width + column];
                selected.spans_.push_back(span);
            }
            base = SpansBit | copy;
        }
    }
    if (rows.empty() && !selected.filled_.empty())
        selected.filled_.assign(width, std::nullopt); // the empty row holds nothing
    selected.rowCount = static_cast<int>(selected.rows_.size());
    return selected;
}
