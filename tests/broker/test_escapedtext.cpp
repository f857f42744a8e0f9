/*
 * Runs escapedText over a table of inputs and option sets and compares the whole result, so both
 * what is escaped and what must pass unchanged are pinned.
 */
#include "EscapedText.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase {
    const char* name;
    // A std::string can hold a zero byte; the C0AndDelete case passes its length of 5 because a
    // plain literal would end at the first byte.
    std::string text;
    unsigned options;
    std::string shown;
};

class EscapedTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapedTextTest, ShowsEveryControlAsAnEscape) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(c.shown, escapedText(c.text, c.options));
}

// The same byte can fare differently by option: 0x82 inside the UTF-8 euro sign E2 82 AC passes,
// while C2 9B is a control character and both its bytes are escaped. Backslashes are doubled so
// that a literal \x41 in the text can't be mistaken for an escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, EscapedTextTest,
    ::testing::Values(
        EscapeCase{"PrintableAsciiPasses", "AZ az 09 ~!^", kEscapeAll, "AZ az 09 ~!^"},
        EscapeCase{"C0AndDelete", std::string("\0\x01\x1B\x1F\x7F", 5), kEscapeAll,
                   "\\x00\\x01\\x1B\\x1F\\x7F"},
        EscapeCase{"LineEndsOnOneLine", "a\r\nb\tc", kEscapeAll, "a\\x0D\\x0Ab\\x09c"},
        EscapeCase{"BackslashDoubled", "C:\\x41", kEscapeAll, "C:\\\\x41"},
        EscapeCase{"C1BytesOfSingleByteText", "\x80\x85\x9B[2J\x9F", kEscapeAll, "\\x80\\x85\\x9B[2J\\x9F"},
        EscapeCase{"HighBytesAboveC1Pass", "\xA0\xE9\xFF", kEscapeAll, "\xA0\xE9\xFF"},
        EscapeCase{"QuoteOutsideQuotesPasses", "say \"hi\"", kEscapeAll, "say \"hi\""},
        EscapeCase{"QuoteInQuotes", "X\" params", kInQuotes, "X\\\" params"},
        EscapeCase{"LineEndsKept", "a\r\nb\nc\td", kKeepLineEnds, "a\r\nb\nc\td"},
        EscapeCase{"LoneCarriageReturnStillEscaped", "a\rforged\r", kKeepLineEnds, "a\\x0Dforged\\x0D"},
        EscapeCase{"Utf8CharactersPass", "\xC3\xA9 \xE2\x82\xAC \xC5\x82", kUtf8Text,
                   "\xC3\xA9 \xE2\x82\xAC \xC5\x82"},
        EscapeCase{"Utf8C1Control", "a\xC2\x9B[2J\xC2\x85", kUtf8Text, "a\\xC2\\x9B[2J\\xC2\\x85"},
        EscapeCase{"Utf8C2BeforeAPrintable", "\xC2\xA0", kUtf8Text, "\xC2\xA0"},
        EscapeCase{"Utf8C0StillEscaped", "\x1B[31m\\", kUtf8Text | kKeepLineEnds, "\\x1B[31m\\\\"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
