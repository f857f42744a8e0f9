#pragma once
#include "TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

// Where the bytes of one cell lie in the table's byte pool.
struct CellSpan {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// The cells of a file as bytes in the file's encoding: row-major, rowCount * columnCount spans
// into one pool. Reading keeps the file's own bytes as the pool, so a cell nobody changed keeps
// exactly the bytes it was read with; a changed cell's bytes are appended.
struct TableData {
    FileEncoding encoding = FileEncoding::Windows1252;
    QByteArray pool;
    std::vector<CellSpan> cells;
    int rowCount = 0;
    int columnCount = 0;

    QByteArrayView cell(int row, int column) const {
        const CellSpan& span = cells[static_cast<std::size_t>(row) * columnCount + column];
        return QByteArrayView(pool.constData() + span.offset, span.size);
    }
};
