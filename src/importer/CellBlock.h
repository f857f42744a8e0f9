#pragma once
// A block of cells as spreadsheets and text editors put it on the clipboard: rows of tab-separated
// cells, one a line; a cell that holds a tab, a line break or a double quote is written in double
// quotes with each double quote doubled (as spreadsheet programs write and read it).
#include <QString>

#include <vector>

using CellBlock = std::vector<std::vector<QString>>;

// The block of a clipboard text; a final line break ends the last row and adds none. Rows may
// differ in length (a text editor's lines); an empty text gives no rows.
CellBlock readCellBlock(const QString& text);
// The block as clipboard text, each row ending in CR LF.
QString cellBlockText(const CellBlock& block);
// The block as an HTML table, as spreadsheets put it on the clipboard beside the text.
QString cellBlockHtml(const CellBlock& block);
