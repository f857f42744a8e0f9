#pragma once
#include <QByteArrayView>
#include <QString>

// Why bytes are not a text import file, or an empty text when they may be one: a workbook,
// document or archive by its signature (named by what it looks like, so the user knows which
// program wrote it), or a NUL byte, which no text in a single-byte code page or UTF-8 holds.
// Reading such bytes as records would send garbage to the host and a save would replace the
// original with it.
QString whyNotText(QByteArrayView bytes);

// Whether bytes are a zip archive that names the parts of a spreadsheet workbook (.xlsx, .ods),
// which the workbook reader takes in place of a text import file.
bool looksLikeWorkbook(QByteArrayView bytes);

// Whether a file that begins with these bytes would be taken for something else than the text
// they are: a signature above, or a UTF-16 byte-order mark.
bool startsLikeAnotherKind(QByteArrayView start);
