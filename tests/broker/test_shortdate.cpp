/*
 * Tests how dates turn into text and back: a locale's short format with its year widened to four
 * digits, the forms accepted for a cell or by the host, and the looser reading in an editor.
 * Tables of cases drive the parameterized tests, while plain tests cover two-digit years. Locales
 * are passed in explicitly, and so is the editor's idea of today, so results do not hang on the
 * machine's regional settings or the calendar. Text that does not read comes back as an invalid
 * QDate, not as an exception or a guess.
 */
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
    // Day and month are both below 13, so swapping them would give a valid but different date, 3
    // May, which the comparisons catch.
    const QDate date(2027, 3, 5);
    EXPECT_EQ(shortDateFormat(locale).toStdString(), c.format);
    EXPECT_EQ(formatShortDate(date, locale).toStdString(), c.written);
    // The round trip holds only because the year is written in full: "3/5/27" would come back
    // invalid.
    EXPECT_EQ(readShortDate(formatShortDate(date, locale), locale), date);
}

// The row's name becomes the test's suffix, so it must be unique in its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Locales, ShortDateFormat,
                         ::testing::Values(LocaleCase{"UnitedStates", "en_US", "M/d/yyyy", "3/5/2027"},
                                           LocaleCase{"Germany", "de_DE", "dd.MM.yyyy", "05.03.2027"},
                                           LocaleCase{"Korea", "ko_KR", "yyyy. M. d.", "2027. 3. 5."},
                                           LocaleCase{"AlreadyFourDigits", "en_GB", "dd/MM/yyyy",
                                                      "05/03/2027"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ShortDate, TwoDigitYearDoesNotRead) {
    EXPECT_FALSE(readShortDate(QStringLiteral("3/5/27"), QLocale(QStringLiteral("en_US"))).isValid());
    // Empty text is invalid too, with no default date put in its place.
    EXPECT_FALSE(readShortDate(QString(), QLocale(QStringLiteral("en_US"))).isValid());
}

struct HostDateCase {
    const char* name;
    const char* text;
    bool taken;
};

class HostDate : public ::testing::TestWithParam<HostDateCase> {};

// The forms read by hand must answer as readCellDate does.
TEST_P(HostDate, ReadsAsTheHostsFormsDo) {
    const HostDateCase& c = GetParam();
    const QString text = QString::fromLatin1(c.text);
    // The German short form uses dots and puts the day first, so slashed text such as "1/15/2027"
    // can only match the month-first form.
    const QLocale germany(QStringLiteral("de_DE"));
    EXPECT_EQ(c.taken, readsAsHostDate(text, germany));
    EXPECT_EQ(readCellDate(text, germany).isValid(), readsAsHostDate(text, germany));
}

// Dates must exist in the calendar (2028 is a leap year, 2027 is not), ISO text needs its leading
// zeros, and a trailing blank is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Forms, HostDate,
    ::testing::Values(HostDateCase{"MonthDayYear", "1/15/2027", true}, HostDateCase{"LeadingZeros", "01/05/2027", true},
                      HostDateCase{"LeapDay", "2/29/2028", true}, HostDateCase{"NoLeapDay", "2/29/2027", false},
                      HostDateCase{"NoSuchMonth", "13/45/2027", false}, HostDateCase{"DayZero", "1/0/2027", false},
                      HostDateCase{"TwoDigitYear", "1/5/27", false}, HostDateCase{"IsoDate", "2027-02-01", true},
                      HostDateCase{"IsoNoSuchDay", "2027-02-30", false}, HostDateCase{"IsoShort", "2027-2-1", false},
                      HostDateCase{"ShortFormatOfTheLocale", "05.03.2027", true},
                      HostDateCase{"Letters", "1/x/2027", false}, HostDateCase{"TrailingBlank", "1/5/2027 ", false},
                      HostDateCase{"Empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CellDateCase {
    const char* name;
    const char* locale;
    const char* text;
    QDate date; // invalid: does not read
};

class CellDate : public ::testing::TestWithParam<CellDateCase> {};

// The order of attempts decides ambiguous text: in en_GB "05/03/2027" is 5 March, while
// "01/15/2027" has no month 15 and falls back to 15 January.
TEST_P(CellDate, ReadsTheWorkstationFormatFirstThenTheFileForms) {
    const CellDateCase& c = GetParam();
    // Null dates compare equal, so a row expecting QDate() passes when the text is refused.
    EXPECT_EQ(readCellDate(QString::fromLatin1(c.text), QLocale(QString::fromLatin1(c.locale))), c.date);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CellDate,
    ::testing::Values(CellDateCase{"IsoInC", "C", "2027-02-01", QDate(2027, 2, 1)},
                      CellDateCase{"MonthFirstInC", "C", "01/15/2027", QDate(2027, 1, 15)},
                      CellDateCase{"MonthFirstShortInC", "C", "1/5/2027", QDate(2027, 1, 5)},
                      CellDateCase{"WorkstationInC", "C", "21 Dec 2026", QDate(2026, 12, 21)},
                      CellDateCase{"BritishDayFirst", "en_GB", "05/03/2027", QDate(2027, 3, 5)},
                      CellDateCase{"BritishFallsBackToMonthFirst", "en_GB", "01/15/2027", QDate(2027, 1, 15)},
                      CellDateCase{"German", "de_DE", "05.03.2027", QDate(2027, 3, 5)},
                      CellDateCase{"IsoInGerman", "de_DE", "2027-03-05", QDate(2027, 3, 5)},
                      CellDateCase{"NoSuchDay", "C", "02/30/2027", QDate()},
                      CellDateCase{"TwoDigitYear", "en_US", "3/5/27", QDate()},
                      CellDateCase{"Words", "C", "next week", QDate()},
                      CellDateCase{"Empty", "C", "", QDate()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// The workstation's own short date with a two-digit year: the century nearest today's.
TEST(ShortDate, TheEditorReadsTheWorkstationsTwoDigitYearNearToday) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The two-digit cases below rest on Qt's own pattern for this locale, so the test stops here
    // if that differs.
    ASSERT_EQ(QStringLiteral("M/d/yy"), us.dateFormat(QLocale::ShortFormat));
    const QDate today(2026, 12, 31);
    EXPECT_EQ(QDate(2027, 3, 5), readEditorDate(QStringLiteral("3/5/27"), us, today));
    // 2075 lies about 48 years ahead and 1975 almost 52 back, so the later century wins.
    EXPECT_EQ(QDate(2075, 1, 2), readEditorDate(QStringLiteral("1/2/75"), us, today));
    // 2077 would be 50 years and two days ahead, 1977 is just under 50 back, so the earlier
    // century wins.
    EXPECT_EQ(QDate(1977, 1, 2), readEditorDate(QStringLiteral("1/2/77"), us, today));
    EXPECT_EQ(QDate(2027, 3, 5), readEditorDate(QStringLiteral("3/5/2027"), us, today));
    EXPECT_FALSE(readEditorDate(QStringLiteral("13/45/27"), us, today).isValid());
    EXPECT_FALSE(
        readCellDate(QStringLiteral("3/5/27"), us).isValid()); // the check and the host keep four digits
}
