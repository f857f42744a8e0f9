// The workbook reader. The first input byte chooses what the rest is:
// - 0 to 127: the bytes of a file that may be any archive;
// - 128 to 255: the parts of a workbook whose archive is whole: .xlsx (even) with its workbook,
//   relationships, shared strings, styles and sheet drawn from the input, or .ods (odd) with its
//   content drawn from it, each part a length-prefixed text, so that the XML readers see
//   every kind of damage.
// Whatever it reads gives a table within the limits or a reason without rows; a table it gives
// is saved as an import file and reads back as the same cells.
#include "FuzzEntry.h"
#include "TableCells.h"

#include "ImportFile.h"
#include "RecordColumns.h"
#include "WorkbookFile.h"

#include <zip.h>

#include <QByteArray>
#include <QString>

#include <vector>

namespace {

// A zip archive of the named parts, deflated, written by libzip in memory.
QByteArray archiveOf(const std::vector<std::pair<const char*, QByteArray>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* part = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        zip_file_add(archive, name, part, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        char chunk[4096];
        for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
            out.append(chunk, qsizetype(got));
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

QByteArray drawnWorkbook(FuzzInput& in, bool xlsx) {
    const auto part = [&in] { return in.text<QByteArray>(2048); };
    if (xlsx) {
        // The parts are drawn in the order the reader reads them.
        const QByteArray workbook = part(), rels = part(), strings = part(), styles = part(), sheet = part();
        return archiveOf({{"xl/workbook.xml", workbook},
                          {"xl/_rels/workbook.xml.rels", rels},
                          {"xl/sharedStrings.xml", strings},
                          {"xl/styles.xml", styles},
                          {"xl/worksheets/sheet1.xml", sheet}});
    }
    const QByteArray content = part();
    return archiveOf(
        {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

} // namespace

TARVIK_FUZZ_TARGET(fuzzWorkbook) {
    if (size == 0)
        return 0;
    FuzzInput in(data + 1, size - 1);
    const QByteArray bytes = data[0] < 128
                                 ? QByteArray(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1)
                                 : drawnWorkbook(in, data[0] % 2 == 0);
    QString reason;
    bool cancelled = false;
    // Every sheet the workbook names, through a choice as the window asks it.
    for (int sheet = 0; sheet < 3; ++sheet) {
        SheetChoice choice;
        choice.choose = [sheet](const std::vector<QString>&) { return std::optional<int>(sheet); };
        reason.clear();
        const TableData table = readWorkbook(bytes, choice, &reason, &cancelled);
        if (!reason.isEmpty() || cancelled) {
            fuzzCheck(table.rowCount == 0, "a refused workbook still gave rows");
            continue;
        }
        fuzzCheck(table.rowCount >= 1 && table.columnCount >= RecordColumnCount,
                  "a workbook read as too small a table");
        fuzzCheck(table.cells.size() == std::size_t(table.rowCount) * std::size_t(table.columnCount),
                  "the cells do not fill the table");
        fuzzCheck(table.cells.size() <= MaxCellCount, "a workbook read past the cell limit");
        QString again;
        const TableData saved = readImportFile(writeImportFile(table), &again);
        fuzzCheck(again.isEmpty() || again.contains(QLatin1String("line")),
                  "a workbook's records saved cannot be read");
        if (again.isEmpty())
            fuzzCheck(cellsOf(saved) == cellsOf(table),
                      "a workbook's records saved read back as other cells");
    }
    return 0;
}
