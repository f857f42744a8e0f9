#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How the bytes of an import file are read and written back.
enum class FileEncoding {
    Windows1252, // any file that is not UTF-8 by the rules below (pure ASCII included)
    Utf8,        // valid UTF-8 holding at least one non-ASCII character, no byte-order mark
    Utf8WithBom, // starts with the UTF-8 byte-order mark, which is not part of the first line
};

inline constexpr char Utf8Bom[] = "\xEF\xBB\xBF";
inline constexpr int Utf8BomSize = 3;

// The encoding of a whole file by its bytes.
FileEncoding detectFileEncoding(QByteArrayView bytes);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(QByteArrayView bytes);

QString decodeText(QByteArrayView bytes, FileEncoding encoding);

// Windows-1252 as in Windows1252.h: "?" for characters the code page has no form for.
QByteArray encodeText(const QString& text, FileEncoding encoding);
