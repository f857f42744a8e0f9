// Host text in the windows: Windows-1252 bytes shown as the characters the grid shows for them,
// and written back byte for byte.
#include "KQMRich20.h"
#include "SystemText.h"

#include <gtest/gtest.h>

namespace {

struct HostTextCase {
    const char* name;
    std::string bytes;
    QString shown;
};

class HostTextTest : public ::testing::TestWithParam<HostTextCase> {};

TEST_P(HostTextTest, ShowsTheCodePagesCharacterAndWritesTheSameBytesBack) {
    EXPECT_EQ(GetParam().shown, qtText(GetParam().bytes));
    EXPECT_EQ(GetParam().bytes, systemText(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, HostTextTest,
    ::testing::Values(HostTextCase{"Ascii", "Clinic 7", QStringLiteral("Clinic 7")},
                      HostTextCase{"Euro", "Fee \x80 5", QStringLiteral("Fee \u20AC 5")},
                      HostTextCase{"Quotes", "\x93Ward\x94", QStringLiteral("\u201CWard\u201D")},
                      HostTextCase{"Latin1Letter", "Sj\xF6gren", QStringLiteral("Sj\u00F6gren")},
                      HostTextCase{"UndefinedByte", "A\x81Z", QStringLiteral("A\u0081Z")},
                      HostTextCase{"EmbeddedNul", std::string("A\0B", 3),
                                   QStringLiteral("A") + QChar(0) + 'B'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostTextTest, ACharacterTheCodePageLacksIsWrittenAsOneQuestionMark) {
    EXPECT_EQ("a?b?c", systemText(QStringLiteral("a\u0100b\U0001F600c")));
}

// The sign-on window's introductory text and the sign-on message come through the link pane.
TEST(HostTextTest, TheLinkPaneShowsAHostsEuroSign) {
    TKQMRichEdit pane;
    pane.setLines({"Fee \x80 5"});
    EXPECT_EQ(QStringLiteral("Fee \u20AC 5"), pane.plainText());
    EXPECT_EQ(std::vector<std::string>{"Fee \x80 5"}, pane.Lines());
}

} // namespace
