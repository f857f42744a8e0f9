#include "ShortDate.h"

#include <gtest/gtest.h>

namespace {

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* format;
    const char* written; // 5 March 2027
};

class ShortDateFormat : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ShortDateFormat, WritesFourDigitYearsAndReadsThemBack) {
    const LocaleCase& c = GetParam();
    const QLocale locale(QString::fromLatin1(c.locale));
    const QDate date(2027, 3, 5);
    EXPECT_EQ(shortDateFormat(locale).toStdString(), c.format);
    EXPECT_EQ(formatShortDate(date, locale).toStdString(), c.written);
    EXPECT_EQ(readShortDate(formatShortDate(date, locale), locale), date);
}

INSTANTIATE_TEST_SUITE_P(Locales, ShortDateFormat,
                         ::testing::Values(LocaleCase{"UnitedStates", "en_US", "M/d/yyyy", "3/5/2027"},
                                           LocaleCase{"Germany", "de_DE", "dd.MM.yyyy", "05.03.2027"},
                                           LocaleCase{"Korea", "ko_KR", "yyyy. M. d.", "2027. 3. 5."},
                                           LocaleCase{"AlreadyFourDigits", "en_GB", "dd/MM/yyyy",
                                                      "05/03/2027"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShortDate, TwoDigitYearDoesNotRead) {
    EXPECT_FALSE(readShortDate(QStringLiteral("3/5/27"), QLocale(QStringLiteral("en_US"))).isValid());
    EXPECT_FALSE(readShortDate(QString(), QLocale(QStringLiteral("en_US"))).isValid());
}

} // namespace
