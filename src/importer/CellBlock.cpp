/*
 * Turns clipboard text into rows of cells and back, and writes the same rows as an HTML table. The
 * reader walks the text once, gathering characters into a cell, cells into a row and rows into the
 * block. The text writer quotes just the cells that the reader would otherwise split or misread.
 */
#include "CellBlock.h"

CellBlock readCellBlock(const QString& text) {
    CellBlock block;
    std::vector<QString> row;
    QString cell;
    bool rowStarted = false; // whether the line has anything yet
    bool cellFresh = true;   // whether nothing of the cell under way was read yet
    const auto endCell = [&] {
        row.push_back(cell);
        cell.clear();
        cellFresh = true;
    };
    const auto endRow = [&] {
        // No tab follows a line's last cell, so it is added here; a blank line thus becomes a row
        // of one empty cell.
        endCell();
        block.push_back(std::move(row));
        row.clear();
        rowStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') && cellFresh) {
            // A quoted cell runs to the quote not doubled; a missing one ends it at the text's end.
            qsizetype j = i + 1;
            for (; j < text.size(); ++j) {
                if (text[j] != QLatin1Char('"'))
                    cell += text[j];
                else if (j + 1 < text.size() && text[j + 1] == QLatin1Char('"'))
                    cell += text[++j];
                else
                    break;
            }
            // The loop's ++i then steps past the closing quote. As the cell is no longer fresh,
            // what follows is plain text: "a"b reads as ab.
            i = j;
            rowStarted = true;
            cellFresh = false;
            continue;
        }
        if (c == QLatin1Char('\t')) {
            endCell();
            rowStarted = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRow();
        } else {
            cell += c;
            rowStarted = true;
            cellFresh = false;
        }
    }
    // Text after the last line break still makes a row: a, tab, end of text gives two cells, the
    // second empty.
    if (rowStarted)
        endRow();
    return block;
}

namespace {

// A quote inside a cell needs no quoting, since the reader takes it as an opening quote only at
// the start: 5" stays as it is, while "x" becomes """x""".
QString clipboardCell(const QString& cell) {
    if (!cell.contains(QLatin1Char('\t')) && !cell.contains(QLatin1Char('\n')) &&
        !cell.contains(QLatin1Char('\r')) && !cell.startsWith(QLatin1Char('"')))
        return cell;
    QString quoted = cell;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

QString cellBlockText(const CellBlock& block) {
    QString text;
    for (const std::vector<QString>& row : block) {
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0)
                text += QLatin1Char('\t');
            text += clipboardCell(row[column]);
        }
        text += QLatin1String("\r\n");
    }
    return text;
}

QString cellBlockHtml(const CellBlock& block) {
    QString html = QStringLiteral("<table>");
    for (const std::vector<QString>& row : block) {
        html += QLatin1String("<tr>");
        for (const QString& cell : row)
            html += QLatin1String("<td>") + cell.toHtmlEscaped() + QLatin1String("</td>");
        html += QLatin1String("</tr>");
    }
    return html + QLatin1String("</table>");
}
