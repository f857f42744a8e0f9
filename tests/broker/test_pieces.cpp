/*
 * Runs Piece, Translate and ChooseText on fixed inputs and compares the returned text. Piece picks
 * a numbered field out of delimited text, and Translate swaps characters by their position in two
 * alphabets. The cases for these two are table rows, and each row runs as a test of its own under
 * the row's name.
 */
#include "Kqmut1.h"
#include "MFunStr.h"

#include <gtest/gtest.h>

namespace {

// Fields are numbered from 1. The name becomes part of the test name, so it must be unique in its
// table and hold just letters, digits and underscores.
struct PieceCase {
    const char* name;
    std::string text;
    std::string delim;
    int number;
    std::string expected;
};

class PieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(PieceTest, TakesTheField) {
    const PieceCase& c = GetParam();
    EXPECT_EQ(c.expected, Piece(c.text, c.delim, c.number));
}

// A number past the last field gives empty text. A number below 1 gives empty text if the
// delimiter occurs and the whole text if it does not: 0 gives "" for "a^b" but "abc" for "abc".
// Delimiters match from the left without overlap, so "a:::b" split on "::" has ":b" as its second
// field. An empty delimiter never matches, which leaves the text as one field.
INSTANTIATE_TEST_SUITE_P(
    Fields, PieceTest,
    ::testing::Values(
        PieceCase{"FirstOfThree", "a^b^c", "^", 1, "a"}, PieceCase{"MiddleOfThree", "a^b^c", "^", 2, "b"},
        PieceCase{"LastOfThree", "a^b^c", "^", 3, "c"}, PieceCase{"PastTheLast", "a^b^c", "^", 4, ""},
        PieceCase{"NoDelimiterIsItsOwnFirstField", "abc", "^", 1, "abc"},
        PieceCase{"NoDelimiterHasNoSecondField", "abc", "^", 2, ""},
        PieceCase{"EmptyMiddleField", "a^^b", "^", 2, ""},
        PieceCase{"AfterEmptyMiddleField", "a^^b", "^", 3, "b"},
        PieceCase{"EmptyLastField", "a^", "^", 2, ""}, PieceCase{"EmptyFirstField", "^b", "^", 1, ""},
        PieceCase{"SecondAfterEmptyFirst", "^b", "^", 2, "b"}, PieceCase{"EmptyText", "", "^", 1, ""},
        PieceCase{"EmptyTextSecondField", "", "^", 2, ""},
        PieceCase{"TextIsOnlyTheDelimiter", "^", "^", 1, ""},
        PieceCase{"MultiCharacterDelimiter", "a::b", "::", 2, "b"},
        PieceCase{"MultiCharacterDelimiterFirst", "a::b", "::", 1, "a"},
        PieceCase{"MultiCharacterDelimiterPast", "a::b", "::", 3, ""},
        PieceCase{"OverlappingDelimiterTail", "a:::b", "::", 2, ":b"},
        PieceCase{"DelimiterLongerThanText", "a", "^^^", 1, "a"},
        PieceCase{"ZeroWithoutDelimiter", "abc", "^", 0, "abc"},
        PieceCase{"ZeroWithDelimiter", "a^b", "^", 0, ""},
        PieceCase{"NegativeWithoutDelimiter", "abc", "^", -3, "abc"},
        PieceCase{"NegativeWithDelimiter", "a^b", "^", -1, ""},
        PieceCase{"EmptyDelimiterFirst", "a^b", "", 1, "a^b"},
        PieceCase{"EmptyDelimiterSecond", "a^b", "", 2, ""},
        PieceCase{"EmptyDelimiterZero", "a^b", "", 0, "a^b"},
        PieceCase{"OtherDelimiter", "1;Two;3", ";", 2, "Two"},
        PieceCase{"ImportReplyStatus", "-1^Unknown patient", "^", 2, "Unknown patient"},
        PieceCase{"EleventhOfEleven", "1^2^3^4^5^6^7^8^9^10^11", "^", 11, "11"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two alphabets pair up by position: a character found at some index in from is replaced by
// the one at the same index in to.
struct TranslateCase {
    const char* name;
    std::string text;
    std::string from;
    std::string to;
    std::string expected;
};

class TranslateTest : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(TranslateTest, Substitutes) {
    const TranslateCase& c = GetParam();
    EXPECT_EQ(c.expected, Translate(c.text, c.from, c.to));
}

// The first position of a repeated character counts, so with "aba" to "xyz" an "a" becomes "x" and
// not "z". A character whose position lies past the end of to is dropped: "abc" with to as "x"
// gives just "x". Characters absent from the first alphabet stay as they are, control and high
// bytes included.
INSTANTIATE_TEST_SUITE_P(Alphabets, TranslateTest,
                         ::testing::Values(TranslateCase{"Substitutes", "abc", "abc", "xyz", "xyz"},
                                           TranslateCase{"KeepsOthers", "a-b^c!", "abc", "xyz", "x-y^z!"},
                                           TranslateCase{"FirstPositionOfRepeatCounts", "aa", "aba", "xyz",
                                                         "xx"},
                                           TranslateCase{"ShorterToDropsCharacter", "abc", "abc", "x", "x"},
                                           TranslateCase{"EmptyText", "", "abc", "xyz", ""},
                                           TranslateCase{"HighBytesKept", "a\xE9\x01", "a", "b", "b\xE9\x01"},
                                           TranslateCase{"HighBytesTranslated", "\xE9", "\xE9", "e", "e"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChooseTextTest, PicksByCondition) {
    EXPECT_EQ("yes", ChooseText(true, "yes", "no"));
    EXPECT_EQ("no", ChooseText(false, "yes", "no"));
}

} // namespace
