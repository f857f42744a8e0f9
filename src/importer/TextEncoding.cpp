/*
 * Tells a file's encoding from its first bytes or its content, and converts between file bytes and
 * text. Cell text is handled as Windows-1252 or UTF-8 only: a UTF-16 file is turned into UTF-8 as
 * a whole before its cells are decoded, and turned back after they are encoded. UTF-8 is
 * recognized by a strict check, as its failure is what makes a file without a byte-order mark
 * count as Windows-1252.
 */
#include "TextEncoding.h"

#include "Windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace {

bool hasHighByte(const unsigned char* p, const unsigned char* end) {
    for (; end - p >= 8; p += 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        // The mask holds the top bit of each of the eight bytes, so the byte order of the machine
        // does not matter; memcpy allows any alignment.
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
        // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they
        // fall through to the refusal. Only the second byte has a narrower range: E0 9F BF fails
        // because 9F is below A0, and ED A0 80 because it would be the surrogate U+D800.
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
        // The length is tested first, so that a sequence cut off by the end is refused without
        // reading past it.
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
    if (bytes.startsWith("\xFF\xFE"))
        return FileEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return FileEncoding::Utf16BE;
    if (bytes.startsWith(QByteArrayView(Utf8Bom, Utf8BomSize)))
        return FileEncoding::Utf8WithBom;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // Plain ASCII is valid UTF-8 too, so the high byte is asked for separately; a file without
    // one, even an empty one, counts as Windows-1252.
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

bool isUtf16(FileEncoding encoding) {
    return encoding == FileEncoding::Utf16LE || encoding == FileEncoding::Utf16BE;
}

namespace {

// Converted a megabyte at a time, so that no whole-file copy in a third form is ever held.
constexpr qsizetype ChunkSize = 1 << 20;

QStringConverter::Encoding utf16Order(FileEncoding encoding) {
    return encoding == FileEncoding::Utf16BE ? QStringConverter::Utf16BE : QStringConverter::Utf16LE;
}

} // namespace

bool utf16ToUtf8(QByteArrayView bytes, FileEncoding encoding, QByteArray& utf8) {
    // An odd size fails before utf8 is touched, but a bad surrogate further on leaves the chunks
    // converted so far in it.
    if (bytes.size() % 2 != 0)
        return false;
    const bool bigEndian = encoding == FileEncoding::Utf16BE;
    const auto unitAt = [&bytes, bigEndian](qsizetype at) {
        const auto high = static_cast<unsigned char>(bytes[bigEndian ? at : at + 1]);
        const auto low = static_cast<unsigned char>(bytes[bigEndian ? at + 1 : at]);
        return char16_t(high << 8 | low);
    };
    QStringDecoder decoder(utf16Order(encoding));
    utf8.clear();
    utf8.reserve(bytes.size() / 2);
    qsizetype at = 2; // past the byte-order mark
    while (at < bytes.size()) {
        qsizetype end = std::min(at + ChunkSize, bytes.size());
        // Every surrogate must be half of a pair; a pair is never cut between two chunks.
        for (qsizetype i = at; i < end; i += 2) {
            const char16_t unit = unitAt(i);
            if (QChar::isLowSurrogate(unit))
                return false;
            if (QChar::isHighSurrogate(unit)) {
                if (i + 2 >= bytes.size() || !QChar::isLowSurrogate(unitAt(i + 2)))
                    return false;
                i += 2;
                // When the first half is the last unit of the chunk, the end moves two bytes on to
                // take in the second half. It stays within the input, as that half was just found
                // there.
                end = std::max(end, i + 2);
            }
        }
        utf8 += QString(decoder(bytes.sliced(at, end - at))).toUtf8();
        at = end;
    }
    return true;
}

QByteArray utf8ToUtf16(QByteArrayView utf8, FileEncoding encoding) {
    // The decoder keeps its state between calls, so a character cut by a chunk's end is completed
    // by the next chunk.
    QStringDecoder decoder(QStringConverter::Utf8);
    QStringEncoder encoder(utf16Order(encoding), QStringConverter::Flag::WriteBom);
    QByteArray bytes;
    // A UTF-8 byte yields at most one UTF-16 unit of two bytes; the 2 is for the byte-order mark.
    bytes.reserve(utf8.size() * 2 + 2);
    for (qsizetype at = 0; at < utf8.size(); at += ChunkSize)
        bytes += encoder(QString(decoder(utf8.sliced(at, std::min(ChunkSize, utf8.size() - at)))));
    // The loop does not run for an empty text, so the encoder is called here for the byte-order
    // mark.
    if (utf8.isEmpty())
        bytes += encoder(QString());
    return bytes;
}
