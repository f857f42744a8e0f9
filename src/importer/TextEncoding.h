#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the bytes of an import file are read and written back.
enum class FileEncoding {
    Windows1252, // any file that is not UTF-8 by the rules below (pure ASCII included)
    Utf8,        // valid UTF-8 holding at least one non-ASCII character, no byte-order mark
    Utf8WithBom, // starts with the UTF-8 byte-order mark, which is not part of the first line
    Utf16LE,     // starts with the UTF-16 byte-order mark FF FE; cells are held as UTF-8
    Utf16BE,     // starts with FE FF; cells are held as UTF-8
};

inline constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
inline constexpr int Utf8BomSize = 3;

// The encoding of a whole file by its bytes.
FileEncoding detectFileEncoding(QByteArrayView bytes);

bool isUtf16(FileEncoding encoding);

// The text of a UTF-16 file (its byte-order mark dropped) as UTF-8, the form its cells are held
// in; false when the bytes are not well-formed UTF-16.
bool utf16ToUtf8(QByteArrayView bytes, FileEncoding encoding, QByteArray& utf8);

// UTF-8 as the bytes of a UTF-16 file in that byte order, with its byte-order mark.
QByteArray utf8ToUtf16(QByteArrayView utf8, FileEncoding encoding);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

// Cells of a Windows-1252 file are Windows-1252; those of every other file UTF-8.
QString decodeText(QByteArrayView bytes, FileEncoding encoding);

// Windows-1252 as in Windows1252.h: "?" for characters the code page has no form for.
QByteArray encodeText(const QString& text, FileEncoding encoding);
