/*
 * Gets the records of one sheet out of a workbook, from a path or from bytes. readWorkbookFile
 * loads the file and hands its bytes to readWorkbook, which lists the sheet names, settles on an
 * index and reads that sheet. Failure and cancelling are kept apart throughout: a failure leaves a
 * reason, a cancelled choice sets a flag and leaves the reason empty.
 */
#include "WorkbookFile.h"

#include "RecordColumns.h"
#include "WorkbookReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QStringList>

TableData readWorkbook(const QByteArray& bytes, const SheetChoice& choice, QString* error, bool* cancelled) {
    TableData none;
    none.columnCount = RecordColumnCount;
    QString why;
    const std::vector<QString> names = workbookSheetNames(bytes, &why);
    if (names.empty()) {
        if (error)
            *error = why;
        return none;
    }
    // Stays 0, the first sheet, when no sheet is named and there is just one or nobody to ask.
    int index = 0;
    if (!choice.sheet.isEmpty()) {
        index = sheetIndexFor(names, choice.sheet);
        if (index < 0) {
            QStringList quoted;
            for (const QString& name : names)
                quoted << QLatin1Char('"') + name + QLatin1Char('"');
            if (error)
                *error = QStringLiteral("The workbook has no sheet \"%1\"; its sheets are %2.")
                             .arg(choice.sheet, quoted.join(QLatin1String(", ")));
            return none;
        }
    } else if (names.size() > 1 && choice.choose) {
        const std::optional<int> chosen = choice.choose(names);
        // An index outside the names counts as cancelled too, so it cannot reach the reader.
        if (!chosen || *chosen < 0 || std::size_t(*chosen) >= names.size()) {
            if (cancelled)
                *cancelled = true;
            return none;
        }
        index = *chosen;
    }
    WorkbookSheet sheet = readWorkbookSheet(bytes, index, &why);
    if (!why.isEmpty() && error)
        *error = why;
    // A member of a local is not moved implicitly on return; without std::move the whole table
    // would be copied.
    return std::move(sheet.data);
}

bool readWorkbookFile(const QString& path, const SheetChoice& choice, TableData& data, QString* reason,
                      bool* cancelled) {
    QFile file(path);
    QString why;
    if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else if (file.size() >= MaxFileSize)
        why = QStringLiteral("The file is larger than %1 bytes.").arg(MaxFileSize - 1);
    QByteArray bytes;
    if (why.isEmpty()) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            why = file.errorString();
    }
    // Kept in a local because the result below needs it even when the caller passes no cancelled
    // pointer.
    bool wasCancelled = false;
    if (why.isEmpty())
        data = readWorkbook(bytes, choice, &why, &wasCancelled);
    if (cancelled)
        *cancelled = wasCancelled;
    if (reason)
        *reason = why;
    return why.isEmpty() && !wasCancelled;
}

bool isWorkbookFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Only an archive is read whole (the parts a workbook names stand in its central directory
    // at its end); a text file is known by its first bytes.
    if (file.size() >= MaxFileSize || file.peek(4) != QByteArrayView("PK\x03\x04"))
        return false;
    // peek left the read position at the start, so readAll still delivers the whole archive.
    return isWorkbook(file.readAll());
}

QString importFileBeside(const QString& workbookPath) {
    const QFileInfo info(workbookPath);
    // Just the last suffix is dropped: "list.2.xlsx" gives "list.2.import.csv".
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".import.csv"));
}
