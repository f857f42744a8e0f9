#pragma once
#include "TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <vector>

// Where the bytes of one cell lie: in the file's bytes, or with EditedBit set in the edited bytes.
struct CellSpan {
    static constexpr std::uint32_t EditedBit = 0x80000000u;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// Files must be smaller than this.
constexpr qsizetype MaxFileSize = CellSpan::EditedBit;

// The cells of a file as bytes in the file's encoding: row-major, rowCount * columnCount spans.
// Reading keeps the file's own bytes as the pool, so a cell nobody changed keeps exactly the bytes
// it was read with; the bytes of changed cells go to a separate, small pool, so an edit never
// copies the file's bytes.
struct TableData {
    FileEncoding encoding = FileEncoding::Windows1252;
    QByteArray pool;
    QByteArray edited;
    std::vector<CellSpan> cells;
    int rowCount = 0;
    int columnCount = 0;

    QByteArrayView text(CellSpan span) const {
        if (span.offset & CellSpan::EditedBit)
            return QByteArrayView(edited.constData() + (span.offset & ~CellSpan::EditedBit), span.size);
        return QByteArrayView(pool.constData() + span.offset, span.size);
    }
    QByteArrayView cell(int row, int column) const {
        return text(cells[static_cast<std::size_t>(row) * columnCount + column]);
    }
};
