#pragma once
#include "TableData.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

class RecordTable;

// Reads the bytes of an import file into cells. Lines end with CR LF or LF (any other CR is
// dropped), or with CR alone in a file that has more lone CRs than LFs; the delimiter is chosen from the first two lines among comma, semicolon, "#", tab and
// "|", counting only what stands outside quoted fields; a field that begins with a double quote runs to the
// first double quote not followed by another (a doubled quote inside stands for one, and a field without its
// closing quote runs to the end of the line). A workbook, document, archive or other binary content
// is refused with a reason that says what it looks like; a UTF-16 file (with its byte-order mark)
// is read as text and its cells held as UTF-8. There are at least six columns and at least one row (an empty
// file gives one empty row). The bytes become the table's pool and must be shorter than MaxFileSize. A file
// past a limit below gives a table without rows, and error (when given) says why.
TableData readImportFile(QByteArray bytes, QString* error = nullptr);

// The longest line a file may hold (its bytes before the LF, CRs included), and the most cells
// (records times columns) a table may have: so that no file, however it is made, needs more memory than a
// small multiple of its size.
constexpr qsizetype MaxLineSize = 1 << 20;
constexpr std::size_t MaxCellCount = std::size_t(1) << 24;

// The records as a comma-separated file: one line per record ending in CR LF, every column. An
// empty cell is written as two double quotes; a cell holding a double quote or any candidate
// delimiter (and a first cell that begins like a byte-order mark or another kind of file's signature, in a
// file without a mark) is
// written in double quotes with each double quote doubled and each CR LF as LF; any other cell as
// it is. So what is written reads back as the same cells, unless a cell holds a line break.
// The file keeps the encoding it was read in, the UTF-8 or UTF-16 byte-order mark included.
QByteArray writeImportFile(const TableData& data);

// Reads the file at path into data, piece by piece: a line past MaxLineSize is refused as soon as
// it is, before the rest of the file is held. False when it cannot be read or is past a limit;
// reason (when given) then says why.
bool readImportFileAt(const QString& path, TableData& data, QString* reason = nullptr);

// Reads the file at path into table. False, with the table untouched, when it cannot be read or
// is past a limit; reason (when given) then says why.
bool openImportFile(const QString& path, RecordTable& table, QString* reason = nullptr);

// Whether path can be saved to: not there yet, or a regular file, reached through symbolic links
// only as far as resolveSaveTarget() trusts them. Otherwise reason (when given) says why ("not a
// regular file", or which link is not followed).
bool isSaveTarget(const QString& path, QString* reason = nullptr);

// Writes the records to path through a temporary file beside it that replaces the old one only
// when completely written and synced, so a failure leaves the old file whole. On success the table
// counts as saved; on failure the table is untouched and reason (if given) says why. The target
// must pass isSaveTarget; a symbolic link is written through and stays a link, and an existing file
// keeps its owner, group and permission bits (where the system lets the owner be set).
bool saveImportFile(RecordTable& table, const QString& path, QString* reason = nullptr);
