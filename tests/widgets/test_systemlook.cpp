// The system's look: contrast, the interface font in place of a missing family, theme icons.
#include "SystemLook.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ContrastCase {
    const char* name;
    QColor background;
    QColor wanted;
    bool kept; // wanted already reads on the background
};

class ReadableOn : public ::testing::TestWithParam<ContrastCase> {};

// 4.5 is the least contrast WCAG asks of normal text at level AA. The second check works both
// ways: a case with kept false fails if the wanted colour comes back unchanged.
TEST_P(ReadableOn, GivesAColourThatReadsAndKeepsOneThatDoes) {
    const ContrastCase& c = GetParam();
    const QColor given = readableOn(c.background, c.wanted);
    EXPECT_GE(contrastRatio(given, c.background), 4.5);
    EXPECT_EQ(c.kept, given == c.wanted);
}

// White on cream has a ratio of about 1.03 and must be replaced, while black on cream has about 20
// and must come back as it is.
INSTANTIATE_TEST_SUITE_P(
    Colours, ReadableOn,
    ::testing::Values(ContrastCase{"PurpleOnLightGrey", QColor(240, 240, 240), QColor(0x80, 0, 0x80), true},
                      ContrastCase{"PurpleOnDarkGrey", QColor(53, 53, 53), QColor(0x80, 0, 0x80), false},
                      ContrastCase{"WhiteOnCream", QColor(255, 251, 240), QColor(Qt::white), false},
                      ContrastCase{"BlackOnCream", QColor(255, 251, 240), QColor(Qt::black), true},
                      ContrastCase{"WhiteOnAmber", QColor(0xFF, 0xBF, 0x47), QColor(Qt::white), false}),
    [](const auto& info) { return std::string(info.param.name); });

// With luminance from 0 to 1, the ratio is (lighter + 0.05) / (darker + 0.05): equal colours give
// 1, black and white give 1.05 / 0.05 = 21.
TEST(ContrastRatio, RunsFromOneToTwentyOne) {
    EXPECT_DOUBLE_EQ(1.0, contrastRatio(Qt::red, Qt::red));
    EXPECT_NEAR(21.0, contrastRatio(Qt::black, Qt::white), 0.01);
}

TEST(InterfaceFont, AFamilyTheMachineLacksGivesTheSystemsFont) {
    ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("No Such Family Here")));
    const QFont font = interfaceFont(QStringLiteral("No Such Family Here"), 8);
    EXPECT_EQ(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family(), font.family());
    EXPECT_EQ(8, font.pointSize());
    // Any installed family will do, so the first one listed is taken instead of a name that some
    // machine may lack.
    const QString present = QFontDatabase::families().value(0);
    ASSERT_FALSE(present.isEmpty());
    EXPECT_EQ(present, interfaceFont(present, 10).family());
}

// The theme's icon is red and the bundled picture blue, so the colour of one pixel tells which of
// the two was used.
TEST(ThemeIcon, TheThemesIconWhereItHasOneElseTheBundledPicture) {
    QTemporaryDir themes;
    ASSERT_TRUE(themes.isValid());
    QDir(themes.path()).mkpath(QStringLiteral("look/16x16/actions"));
    QFile index(themes.filePath(QStringLiteral("look/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // The directory named here must be the one made above, or the theme lookup would not find the
    // icon.
    index.write("[Icon Theme]\nName=look\nDirectories=16x16/actions\n\n[16x16/actions]\nSize=16\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(themes.filePath(QStringLiteral("look/16x16/actions/document-open.png"))));
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const QString bundled = themes.filePath(QStringLiteral("bundled.png"));
    ASSERT_TRUE(blue.save(bundled));

    // Theme paths and name are shared by the whole process, so they are kept here and put back
    // before the checks, for the tests that follow.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("look"));
    // The pixel is read while the test theme is still set, as an icon may load its picture late.
    const QColor fromTheme =
        themeIcon(QStringLiteral("document-open"), bundled).pixmap(16).toImage().pixelColor(8, 8);
    const QColor fallback =
        themeIcon(QStringLiteral("no-such-icon"), bundled).pixmap(16).toImage().pixelColor(8, 8);
    QIcon::setThemeName(themeName);
    QIcon::setThemeSearchPaths(searchPaths);
    EXPECT_EQ(QColor(Qt::red), fromTheme);
    EXPECT_EQ(QColor(Qt::blue), fallback);
}

} // namespace
