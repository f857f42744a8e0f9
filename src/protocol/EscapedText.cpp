/*
 * Copies a text byte by byte, replacing those that could act on a log line or a terminal. Each
 * byte takes the first branch that fits: backslash, quote, control byte, two-byte C1 control, then
 * plain copy. The options only change which branches apply.
 */
#include "EscapedText.h"

namespace {

bool isC1(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0;
}

void appendHex(std::string& out, unsigned char byte) {
    // Two digits always, so 0x1B becomes \x1B and 0x07 becomes \x07.
    static const char digits[] = "0123456789ABCDEF";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

} // namespace

std::string escapedText(std::string_view text, unsigned options) {
    const bool keepLineEnds = options & kKeepLineEnds;
    const bool utf8 = options & kUtf8Text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Unsigned, because a signed char above 0x7F would be negative and pass for a control
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        // LF, CR LF or tab: the bytes that lay out a text of several lines.
        const bool layout =
            c == '\n' || c == '\t' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"' && (options & kInQuotes)) {
            out += "\\\"";
        } else if ((byte < 0x20 && !(keepLineEnds && layout)) || byte == 0x7F || (!utf8 && isC1(byte))) {
            appendHex(out, byte);
        } else if (utf8 && byte == 0xC2 && i + 1 < text.size() &&
                   isC1(static_cast<unsigned char>(text[i + 1]))) {
            appendHex(out, byte);
            // Steps over the second byte, so that C2 85 yields \xC2\x85 once.
            appendHex(out, static_cast<unsigned char>(text[++i]));
        } else {
            out += c;
        }
    }
    return out;
}
