/*
 * Decides from the bytes of a whole file which encoding it has, and converts text from and to that
 * encoding. Detection looks for the byte-order mark, then for high bytes that form valid UTF-8,
 * and otherwise settles on Windows-1252. The result is meant to be passed back to decodeText and
 * encodeText, since nothing is remembered here.
 */
#include "TextEncoding.h"

#include "Windows1252.h"

#include <cstring>

namespace {

bool hasHighByte(const unsigned char* p, const unsigned char* end) {
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // The mask picks the top bit of each of the eight bytes, so byte order does not matter;
        // memcpy allows an unaligned p.
        if (word & 0x8080808080808080ULL)
            return true;
    }
    for (; p < end; ++p)
        if (*p & 0x80)
            return true;
    return false;
}

} // namespace

bool isValidUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        // Skip runs of ASCII a word at a time.
        while (end - p >= 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p == end)
            break;
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        int length;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        // C0 and C1 could only start overlong forms and 80 to BF are continuation bytes, so they
        // fall through to the rejection.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0; // overlong
            else if (lead == 0xED)
                high = 0x9F; // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // past U+10FFFF
        } else {
            return false;
        }
        // The length is tested first, which keeps p[1] and the loop below inside the buffer.
        if (end - p < length || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xC0) != 0x80)
                return false;
        p += length;
    }
    return true;
}

FileEncoding detectFileEncoding(QByteArrayView bytes) {
    // This has to come first: the mark is itself valid UTF-8 with high bytes and would otherwise
    // be reported as Utf8.
    if (bytes.startsWith(QByteArrayView(Utf8Bom, Utf8BomSize)))
        return FileEncoding::Utf8WithBom;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // A Windows-1252 "é" (E9) followed by a plain letter lacks its continuation bytes, so such a
    // file fails here.
    if (hasHighByte(p, p + bytes.size()) && isValidUtf8(bytes))
        return FileEncoding::Utf8;
    return FileEncoding::Windows1252;
}

QString decodeText(QByteArrayView bytes, FileEncoding encoding) {
    return encoding == FileEncoding::Windows1252 ? fromWindows1252(bytes) : QString::fromUtf8(bytes);
}

QByteArray encodeText(const QString& text, FileEncoding encoding) {
    return encoding == FileEncoding::Windows1252 ? toWindows1252(text) : text.toUtf8();
}
