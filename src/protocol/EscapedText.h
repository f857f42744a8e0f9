#pragma once
// Text from a peer (a procedure name, a host's reply, a cell) shown where its bytes must not act:
// on a line of the host's log, on a terminal. A control byte becomes \xHH (upper-case hex digits)
// and the backslash \\, so that the text can neither end the line, drive the terminal nor pass
// off an escape of its own as one of ours.
#include <string>
#include <string_view>

enum EscapeOption : unsigned {
    kEscapeAll = 0,
    // LF, CR LF and tab pass, so that a text of several lines keeps them (on a terminal).
    kKeepLineEnds = 1u << 0,
    // The text is UTF-8, whose characters are made of bytes 0x80 to 0x9F: only the C1 controls
    // (U+0080 to U+009F, bytes C2 80 to C2 9F) are escaped. In single-byte text every such byte
    // is a C1 control.
    kUtf8Text = 1u << 1,
    // The text goes inside a quoted field: the quote is written \" so that it cannot end it.
    kInQuotes = 1u << 2,
};

std::string escapedText(std::string_view text, unsigned options = kEscapeAll);
