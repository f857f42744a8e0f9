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
    return std::move(sheet.data);
}

bool isWorkbookFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The parts a workbook names stand in its central directory at the end; a workbook's size
    // is bounded as a text file's is.
    return file.size() < MaxFileSize && isWorkbook(file.readAll());
}

QString importFileBeside(const QString& workbookPath) {
    const QFileInfo info(workbookPath);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".import.csv"));
}
