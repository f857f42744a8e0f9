#pragma once
// Reads a sheet of a workbook (Office Open XML .xlsx or OpenDocument .ods) into cells, as the
// clerk sees them in the spreadsheet program:
// - shared and inline strings, rich-text runs joined; a cell's paragraphs joined by LF;
// - numbers without a spurious ".0" (100003, 1; else up to 15 significant digits);
// - booleans as TRUE and FALSE; error values as their text (#N/A);
// - dates (date-formatted .xlsx cells in either date system, .ods date values) as MM/DD/YYYY,
//   a form the host reads;
// - formulas as the value the workbook last computed;
// - empty and repeated cells where they stand; every cell of a merged range as its top-left value.
// A first row that names the columns is a header (see takeHeaderRow). The bounds of text files
// hold (cells, size), and the archive's own against zip bombs (ZipArchive.h).
#include "TableData.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Whether bytes are a workbook this reader takes (by the archive's signature and parts).
bool isWorkbook(QByteArrayView bytes);

// The names of the sheets, in workbook order; empty (with error) when the workbook cannot be read.
std::vector<QString> workbookSheetNames(const QByteArray& bytes, QString* error = nullptr);

// The sheet a choice names: a sheet's name, else its number from 1; -1 when none.
int sheetIndexFor(const std::vector<QString>& names, const QString& choice);

struct WorkbookSheet {
    TableData data;
    bool hasHeader = false;
};
// The sheet at index (from 0). A workbook that cannot be read gives a table without rows and error says why.
WorkbookSheet readWorkbookSheet(const QByteArray& bytes, int index, QString* error = nullptr);
