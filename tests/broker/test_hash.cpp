/*
 * Tests the substitution cipher at three levels: the row table itself, encryptWith with chosen
 * rows, and Encrypt, which picks the rows. Encrypted text is the substituted text between two
 * marker characters that name the rows, which is how decrypt can undo it without being told them.
 */
#include "Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// Codes 32 to 126 are 95 characters; leaving out the caret gives the 94 that each row must hold.
std::string printableWithoutCaret() {
    std::string all;
    for (int c = 32; c <= 126; ++c)
        if (c != '^')
            all += static_cast<char>(c);
    return all;
}

// Sorting a row and comparing it with the full set catches both a missing and a repeated
// character. The set of unsorted rows then shows that no two rows are the same.
TEST(CipherTableTest, EveryRowOrdersTheSameNinetyFourCharacters) {
    const std::string expected = printableWithoutCaret();
    ASSERT_EQ(94u, expected.size());
    std::set<std::string> rows;
    for (int r = 0; r < kCipherRowCount; ++r) {
        std::string row = kCipherRows[static_cast<std::size_t>(r)];
        rows.insert(row);
        std::sort(row.begin(), row.end());
        EXPECT_EQ(expected, row) << "row " << r;
    }
    EXPECT_EQ(static_cast<std::size_t>(kCipherRowCount), rows.size());
}

TEST(EncryptTest, EveryRowPairRoundTrips) {
    // The four characters added at the end are not in the table, so the round trip covers them
    // too.
    const std::string plain = printableWithoutCaret() + "^\x01\x7F\xE9";
    for (int a = 0; a < kCipherRowCount; ++a) {
        for (int b = 0; b < kCipherRowCount; ++b) {
            if (a == b)
                continue;
            const std::string encrypted = encryptWith(plain, a, b);
            ASSERT_EQ(plain.size() + 2, encrypted.size());
            // A marker is 32 plus the row number: row 0 gives a space and row 19 gives '3'.
            EXPECT_EQ(static_cast<char>(32 + a), encrypted.front());
            EXPECT_EQ(static_cast<char>(32 + b), encrypted.back());
            EXPECT_NE(plain, encrypted.substr(1, plain.size())) << a << "," << b;
            EXPECT_EQ(plain, decrypt(encrypted)) << a << "," << b;
        }
    }
}

// Known answers worked out by hand from the table, one character at a time: a reordered or
// changed row fails here even though every round trip still succeeds.
struct KnownAnswer {
    const char* name;
    const char* plain;
    int first;
    int second;
    const char* encrypted;
};

class EncryptKnownAnswerTest : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(EncryptKnownAnswerTest, GivesTheHandWorkedText) {
    const KnownAnswer& row = GetParam();
    EXPECT_EQ(row.encrypted, encryptWith(row.plain, row.first, row.second));
    EXPECT_EQ(row.plain, decrypt(row.encrypted));
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, EncryptKnownAnswerTest,
    ::testing::Values(KnownAnswer{"SignOnCodes", "CLERK1;SECRET2!", 0, 1, " c;>s|L95>cs>-F!!"},
                      KnownAnswer{"ContextName", "RQ WAIT LIST GUI", 7, 19, "'M+BPl9VB)9cVBz{93"},
                      KnownAnswer{"DemoCodes", "DEMO1234;DEMO1234!", 19, 3, "3E)h/D|2<}E)h/D|2<$#"},
                      KnownAnswer{"CaretStays", "OLD^NEW", 12, 4, ",kHA^~l=$"},
                      KnownAnswer{"EmptyText", "", 5, 6, "%&"}),
    [](const auto& info) { return std::string(info.param.name); });

// The leading marker shifts everything by one, so plain[i] is found at encrypted[i + 1]. The rows
// are random here and two rows may agree at some position, so a table character is only required
// not to become a caret.
TEST(EncryptTest, CaretAndCharactersOutsideTheTableStayInPlace) {
    const std::string plain = std::string("ab^cd\x01\x7F\xE9") + "^";
    const std::string encrypted = Encrypt(plain);
    ASSERT_EQ(plain.size() + 2, encrypted.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto u = static_cast<unsigned char>(plain[i]);
        if (u == '^' || u < 32 || u > 126)
            EXPECT_EQ(plain[i], encrypted[i + 1]) << "position " << i;
        else
            EXPECT_NE('^', encrypted[i + 1]) << "position " << i;
    }
}

// Empty text leaves just the two markers. Twenty rows taken in order without repeating one give 20
// * 19 = 380 pairs.
TEST(EncryptTest, MarkersAreDifferentRowsBetweenSpaceAndThree) {
    std::set<std::pair<char, char>> pairs;
    for (int i = 0; i < 2000; ++i) {
        const std::string encrypted = Encrypt("");
        ASSERT_EQ(2u, encrypted.size());
        EXPECT_GE(encrypted[0], ' ');
        EXPECT_LE(encrypted[0], '3');
        EXPECT_GE(encrypted[1], ' ');
        EXPECT_LE(encrypted[1], '3');
        EXPECT_NE(encrypted[0], encrypted[1]);
        pairs.insert({encrypted[0], encrypted[1]});
    }
    // 2000 draws over 380 pairs: missing more than a few would mean a poor choice of rows.
    EXPECT_GT(pairs.size(), 370u);
}

TEST(EncryptTest, CallsInQuickSuccessionDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
        seen.insert(Encrypt("VERIFY99;ACCESS12"));
    // Fifty draws from 380 pairs can repeat by chance, so the bound stays well below 50.
    EXPECT_GT(seen.size(), 30u);
}

// Two markers need at least two characters, which "x" lacks. '4' is 52, row 20, one past the last
// row, and '~' would be row 94; one bad marker at either end is enough to return the text
// unchanged.
TEST(DecryptTest, TextsWithoutValidMarkersComeBackAsTheyAre) {
    EXPECT_EQ("", decrypt(""));
    EXPECT_EQ("x", decrypt("x"));
    EXPECT_EQ("4abc ", decrypt("4abc "));
    EXPECT_EQ(" abc~", decrypt(" abc~"));
}

// One case breaks the upper limit in the first row, the other the lower limit in the second.
TEST(EncryptWithTest, RowsOutsideTheTableFail) {
    EXPECT_THROW(encryptWith("x", kCipherRowCount, 0), std::out_of_range);
    EXPECT_THROW(encryptWith("x", 0, -1), std::out_of_range);
}

} // namespace
