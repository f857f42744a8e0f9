/*
 * Converts between Windows-1252 bytes and UTF-16 text through one table for 0x80 to 0x9F, used by
 * index when reading and searched when writing; other bytes keep their number.
 */
#include "Windows1252.h"

namespace {

// Code points of bytes 0x80 to 0x9F; the rest of the page equals Latin-1.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char encode1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<char>(unit);
    // The position gives the byte: the euro sign, U+20AC, is entry 0 and becomes 0x80. U+0080 is
    // in no entry and becomes "?".
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] == unit)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

QString fromWindows1252(QByteArrayView bytes) {
    // Each byte gives exactly one UTF-16 unit, so the loop fills the whole uninitialised text.
    QString text(bytes.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte >= 0x80 && byte < 0xA0 ? cp1252High[byte - 0x80] : char16_t(byte);
    }
    return text;
}

QByteArray toWindows1252(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        bytes.append(encode1252(text[i].unicode()));
        // The high surrogate has already produced the "?", so its low half is skipped.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return bytes;
}
