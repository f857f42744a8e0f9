/*
 * Turns the bytes of a cell into a rank and a number that sort code can compare. keyOf settles the
 * cheap cases by the first byte, then tries a plain number, then up to three date forms, and falls
 * back to text. numericForm compiles a date pattern once into a list of fields, which readDate
 * walks along the bytes without decoding them; dayNumber then checks the calendar and yields the
 * day count.
 */
#include "SortKey.h"

#include "ShortDate.h"

#include <charconv>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::optional<double> readNumber(QByteArrayView text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // from_chars takes no leading "+", so the digits are parsed without the sign and a minus is
    // applied at the end.
    const char* const digitsStart = p;
    int digits = 0;
    while (p < end && isDigit(*p))
        ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p, ++digits;
    }
    // A lone sign or point has no digit and is no number. A second point, as in "1.5.2027", stops
    // the scan early and leaves the text to the date forms.
    if (p != end || digits == 0)
        return std::nullopt;
    double value = 0;
    std::from_chars(digitsStart, end, value);
    return text.front() == '-' ? -value : value;
}

// Days since 1970-01-01 of a valid calendar date (proleptic Gregorian).
std::optional<double> dayNumber(int year, int month, int day) {
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, year of era 369 and day of year 306; the day of era is 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return double(era) * 146097 + dayOfEra - 719468;
}

} // namespace

// The fields as QDate::fromString reads them: "d" and "M" take one or two digits, "dd" and "MM"
// exactly two, "yyyy" four. Names, quoted text and other fields make the form non-numeric.
std::optional<SortKeyReader::DateForm> SortKeyReader::numericForm(const QString& format) {
    DateForm form;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('d') || c == QLatin1Char('M')) {
            if (run > 2)
                return std::nullopt;
            form.push_back({c == QLatin1Char('d') ? DateItem::Day : DateItem::Month, run, 2, 0});
        } else if (c == QLatin1Char('y')) {
            if (run != 4)
                return std::nullopt;
            form.push_back({DateItem::Year, 4, 4, 0});
        } else if (c.isLetter() || c == QLatin1Char('\'') || c.unicode() > 0x7f) {
            // A literal is matched against one byte of the cell, so a non-ASCII separator cannot
            // be part of a form either.
            return std::nullopt;
        } else {
            for (int k = 0; k < run; ++k)
                form.push_back({DateItem::Literal, 0, 0, char(c.unicode())});
        }
        i += run;
    }
    return form;
}

std::optional<double> SortKeyReader::readDate(QByteArrayView text, const DateForm& form) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int day = 0, month = 0, year = 0;
    for (const DateItem& item : form) {
        if (item.kind == DateItem::Literal) {
            if (p == end || *p++ != item.literal)
                return std::nullopt;
            continue;
        }
        int value = 0;
        int count = 0;
        while (p < end && isDigit(*p) && count < item.maxDigits)
            value = value * 10 + (*p++ - '0'), ++count;
        if (count < item.minDigits)
            return std::nullopt;
        (item.kind == DateItem::Day ? day : item.kind == DateItem::Month ? month : year) = value;
    }
    // Text left over rejects the date: in "1/5/20271" the year stops after four digits and the
    // last "1" remains.
    if (p != end)
        return std::nullopt;
    return dayNumber(year, month, day);
}

// Both fixed patterns hold supported fields only, so numericForm yields a form for them and the
// dereference is valid.
SortKeyReader::SortKeyReader(const QLocale& locale)
    : locale_(locale), workstationForm_(numericForm(shortDateFormat(locale))),
      monthFirst_(*numericForm(QStringLiteral("M/d/yyyy"))), yearFirst_(*numericForm(QStringLiteral("yyyy-MM-dd"))) {}

std::optional<double> SortKeyReader::readWorkstationDate(QByteArrayView text) const {
    if (workstationForm_)
        return readDate(text, *workstationForm_);
    const QDate date = readShortDate(QString::fromLatin1(text), locale_);
    if (!date.isValid())
        return std::nullopt;
    return dayNumber(date.year(), date.month(), date.day());
}

SortKey SortKeyReader::keyOf(QByteArrayView text) const {
    if (text.isEmpty())
        return {SortRank::Empty, 0};
    const char first = text.front();
    if (!isDigit(first) && first != '+' && first != '-' && first != '.')
        return {SortRank::Text, 0};
    if (const auto number = readNumber(text))
        return {SortRank::Number, *number};
    // The first form that fits wins. On a day/month/year workstation "01/05/2027" is 1 May, while
    // "01/15/2027" has no month 15 there and is read month first.
    std::optional<double> date = readWorkstationDate(text);
    if (!date)
        date = readDate(text, monthFirst_);
    if (!date)
        date = readDate(text, yearFirst_);
    return date ? SortKey{SortRank::Date, *date} : SortKey{SortRank::Text, 0};
}

SortKey sortKeyOf(QByteArrayView text) {
    // Built on the first call and kept, so a later change of the system locale does not alter the
    // keys.
    static const SortKeyReader workstation(QLocale::system());
    return workstation.keyOf(text);
}
