// Sort keys of date cells in the workstation's short date, beside the file's own date forms.
#include "SortKey.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

struct DateKeyCase {
    const char* name;
    const char* locale;
    const char* text;
    QDate date; // invalid: not a date, sorts as text
};

// Only the parameterised cases use this class. The plain TEST at the end shares its name but not
// its fixture, and the cases are registered as "Locales/WorkstationDateKey", so the two suites
// stay apart.
class WorkstationDateKey : public ::testing::TestWithParam<DateKeyCase> {};

TEST_P(WorkstationDateKey, SortsAsTheDateTheEditorReads) {
    const DateKeyCase& c = GetParam();
    const SortKey key = SortKeyReader(QLocale(QString::fromLatin1(c.locale))).keyOf(QByteArrayView(c.text));
    // For text that is no date only the rank is checked; the key's value is left open.
    if (!c.date.isValid()) {
        EXPECT_EQ(key.rank, SortRank::Text);
        return;
    }
    EXPECT_EQ(key.rank, SortRank::Date);
    // A date's value is its count of days from 1 January 1970: 5 March 2027 gives 20819 days up to
    // New Year and 63 more, 20882.
    EXPECT_EQ(key.value, double(QDate(1970, 1, 1).daysTo(c.date)));
}

// In en_GB "05/03/2027" is read day first, while "01/15/2027" has no fifteenth month and falls to
// month first. "5/3/2027" lacks the two-digit day of the British form, so it too is read month
// first, as 3 May.
INSTANTIATE_TEST_SUITE_P(
    Locales, WorkstationDateKey,
    ::testing::Values(DateKeyCase{"BritishDayFirst", "en_GB", "05/03/2027", QDate(2027, 3, 5)},
                      DateKeyCase{"BritishThenMonthFirst", "en_GB", "01/15/2027", QDate(2027, 1, 15)},
                      DateKeyCase{"BritishNeedsTwoDigitDay", "en_GB", "5/3/2027", QDate(2027, 5, 3)},
                      DateKeyCase{"German", "de_DE", "05.03.2027", QDate(2027, 3, 5)},
                      DateKeyCase{"GermanSingleDigitsAreNoDate", "de_DE", "5.3.2027", QDate()},
                      DateKeyCase{"Korean", "ko_KR", "2027. 3. 5.", QDate(2027, 3, 5)},
                      DateKeyCase{"MonthNamesInC", "C", "21 Dec 2026", QDate(2026, 12, 21)},
                      DateKeyCase{"MonthNamesInAnyCase", "C", "05 MAR 2027", QDate(2027, 3, 5)},
                      DateKeyCase{"MonthFirstInC", "C", "1/15/2027", QDate(2027, 1, 15)},
                      DateKeyCase{"LongMonthNameInC", "C", "5 March 2027", QDate()},
                      DateKeyCase{"UnknownMonthNameInC", "C", "5 Mrz 2027", QDate()},
                      DateKeyCase{"NoSuchDayByName", "C", "30 Feb 2027", QDate()},
                      DateKeyCase{"FrenchMonthNameNotAscii", "fr_FR", "05/03/2027", QDate(2027, 3, 5)},
                      DateKeyCase{"IsoInGerman", "de_DE", "2027-03-05", QDate(2027, 3, 5)},
                      DateKeyCase{"NoSuchDayInGerman", "de_DE", "30.02.2027", QDate()},
                      DateKeyCase{"TwoDigitYear", "en_GB", "05/03/27", QDate()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkstationDateKey, EditorDatesSortByDateNotByText) {
    const SortKeyReader german(QLocale(QStringLiteral("de_DE")));
    const SortKey earlier = german.keyOf("31.12.2026");
    const SortKey later = german.keyOf("01.01.2027");
    ASSERT_EQ(earlier.rank, SortRank::Date);
    ASSERT_EQ(later.rank, SortRank::Date);
    // As text "01.01.2027" would come before "31.12.2026"; as day counts they are 20819 and 20818.
    EXPECT_LT(earlier.value, later.value);
}

} // namespace
