#pragma once
// A workbook as an import file: which sheet is read, and where its statuses are saved. The
// workbook itself is never written: it is the clerk's own, with formatting, other sheets and
// formulas that the tool has no business touching. The records with their import statuses are
// saved as a text import file beside it (importFileBeside), which later runs continue from.
#include "TableData.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

struct SheetChoice {
    // A sheet's name or its number from 1; empty for the first, or for what choose answers.
    QString sheet;
    // Asked when the workbook has several sheets and none is named; nothing when the user
    // cancelled. Without it the first sheet is read.
    std::function<std::optional<int>(const std::vector<QString>& names)> choose;
};

// The records of the chosen sheet. Empty error and no rows when the choice was cancelled.
TableData readWorkbook(const QByteArray& bytes, const SheetChoice& choice, QString* error,
                       bool* cancelled = nullptr);

// Reads the chosen sheet of the workbook at path into data. False when it cannot be read (reason
// says why) or the choice was cancelled (cancelled set, reason empty).
bool readWorkbookFile(const QString& path, const SheetChoice& choice, TableData& data, QString* reason,
                      bool* cancelled = nullptr);

// Whether the file at path is a workbook (by its first bytes and parts).
bool isWorkbookFile(const QString& path);

// The import file that holds a workbook's records and statuses: "Wait list.xlsx" gives
// "Wait list.import.csv" in the same folder.
QString importFileBeside(const QString& workbookPath);
