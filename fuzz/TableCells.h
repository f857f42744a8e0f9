#pragma once
// The cells of a table in row order, to compare two tables cell by cell.
#include "TableData.h"

#include <QByteArray>

#include <vector>

inline std::vector<QByteArray> cellsOf(const TableData& data) {
    std::vector<QByteArray> cells;
    for (int row = 0; row < data.rowCount; ++row)
        for (int column = 0; column < data.columnCount; ++column)
            cells.push_back(data.cell(row, column).toByteArray());
    return cells;
}
