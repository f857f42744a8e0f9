/*
 * Turns a text into a rank and a number, so that numbers and dates compare by value instead of by
 * their characters. A text is tried as a plain number, then as a date in the locale's short form,
 * then in two fixed forms; what fits none of them is ranked as text. Date formats are compiled
 * once into lists of items that are matched directly against the bytes, and the locale's slower
 * parser is asked only where that matching cannot decide.
 */
#include "SortKey.h"

#include "ShortDate.h"

#include <algorithm>
#include <charconv>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts an optional sign and digits with at most one point: "5." and ".5" pass, "." and "-" do
// not. This scan comes first because from_chars alone would also take exponents or stop early at
// trailing text. It starts after the sign, since from_chars refuses a leading '+'.
std::optional<double> readNumber(QByteArrayView text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char* const digitsStart = p;
    int digits = 0;
    while (p < end && isDigit(*p))
        ++p, ++digits;
    if (p < end && *p == '.') {
        ++p;
        while (p < end && isDigit(*p))
            ++p, ++digits;
    }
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
    // Years are counted from March, so the leap day falls at the end and month lengths follow one
    // formula. For 1970-01-01, y is 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080;
    // 584388 + 135080 - 719468 gives 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return double(era) * 146097 + dayOfEra - 719468;
}

} // namespace

// The fields as QDate::fromString reads them: "d" and "M" take one or two digits, "dd" and "MM"
// exactly two, "yyyy" four, "MMM" a short month name. Other names, quoted text and other fields
// leave the form to the locale.
std::optional<SortKeyReader::DateForm> SortKeyReader::byteForm(const QString& format) {
    DateForm form;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        if (c == QLatin1Char('M') && run == 3) {
            form.push_back({DateItem::MonthName, 0, 0, 0});
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M')) {
            if (run > 2)
                return std::nullopt;
            // The run length is the least number of digits: "d" takes one or two, "dd" exactly
            // two.
            form.push_back({c == QLatin1Char('d') ? DateItem::Day : DateItem::Month, run, 2, 0});
        } else if (c == QLatin1Char('y')) {
            if (run != 4)
                return std::nullopt;
            form.push_back({DateItem::Year, 4, 4, 0});
        } else if (c.isLetter() || c == QLatin1Char('\'') || c.unicode() > 0x7f) {
            return std::nullopt;
        } else {
            for (int k = 0; k < run; ++k)
                form.push_back({DateItem::Literal, 0, 0, char(c.unicode())});
        }
        i += run;
    }
    return form;
}

// Returns 1 to 12 and moves p past the name, or returns 0 and leaves p alone. Only the text is
// lowered here; the names were lowered when the reader was built.
int SortKeyReader::readMonthName(const char*& p, const char* end) const {
    for (std::size_t i = 0; i < monthNames_.size(); ++i) {
        const QByteArray& name = monthNames_[i];
        if (end - p < name.size())
            continue;
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k) {
            const char c = p[k];
            same = (c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) == name[k];
        }
        if (same) {
            p += name.size();
            return int(i) + 1;
        }
    }
    return 0;
}

// None means the text is surely not a date of this form; Unsure leaves the answer to the locale.
// Fields the form lacks stay 0, and dayNumber refuses a day or month of 0.
SortKeyReader::DateMatch SortKeyReader::readDate(QByteArrayView text, const DateForm& form) const {
    const char* p = text.data();
    const char* const end = p + text.size();
    int day = 0, month = 0, year = 0;
    bool named = false; // past a month name: a mismatch might be one the locale reads otherwise
    for (const DateItem& item : form) {
        // Taken before the item is read, so a mismatch ahead of the month name is still a firm
        // None.
        const DateMatch failed{named ? DateMatch::Unsure : DateMatch::None};
        if (item.kind == DateItem::Literal) {
            if (p == end || *p++ != item.literal)
                return failed;
            continue;
        }
        if (item.kind == DateItem::MonthName) {
            named = true;
            month = monthNames_.empty() ? 0 : readMonthName(p, end);
            if (month == 0)
                return DateMatch{DateMatch::Unsure};
            continue;
        }
        int value = 0;
        int count = 0;
        while (p < end && isDigit(*p) && count < item.maxDigits)
            value = value * 10 + (*p++ - '0'), ++count;
        if (count < item.minDigits)
            return failed;
        (item.kind == DateItem::Day ? day : item.kind == DateItem::Month ? month : year) = value;
    }
    if (p != end)
        return DateMatch{named ? DateMatch::Unsure : DateMatch::None};
    const std::optional<double> date = dayNumber(year, month, day);
    return date ? DateMatch{DateMatch::Date, *date} : DateMatch{DateMatch::None};
}

SortKeyReader::SortKeyReader(const QLocale& locale)
    : locale_(locale), workstationForm_(byteForm(shortDateFormat(locale))),
      monthFirst_(*byteForm(QStringLiteral("M/d/yyyy"))),
      yearFirst_(*byteForm(QStringLiteral("yyyy-MM-dd"))) {
    for (int month = 1; month <= 12; ++month) {
        const QString name = locale.monthName(month, QLocale::ShortFormat).toLower();
        // One name that is empty or not ASCII drops the whole list, because a name's position is
        // its month. Each month name then reads as Unsure and goes to the locale.
        if (name.isEmpty() ||
            std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0x7f; })) {
            monthNames_.clear();
            break;
        }
        monthNames_.push_back(name.toLatin1());
    }
}

std::optional<double> SortKeyReader::readWorkstationDate(QByteArrayView text) const {
    if (workstationForm_) {
        const DateMatch match = readDate(text, *workstationForm_);
        if (match.outcome != DateMatch::Unsure)
            return match.outcome == DateMatch::Date ? std::optional<double>(match.day) : std::nullopt;
    }
    const QDate date = readShortDate(QString::fromLatin1(text), locale_);
    if (!date.isValid())
        return std::nullopt;
    // The same day count as the byte forms use, so dates read either way compare with each other.
    return dayNumber(date.year(), date.month(), date.day());
}

SortKey SortKeyReader::keyOf(QByteArrayView text) const {
    if (text.isEmpty())
        return {SortRank::Empty, 0};
    const char first = text.front();
    // Settles most words without trying a parse; it also means a date that begins with a month
    // name is ranked as text.
    if (!isDigit(first) && first != '+' && first != '-' && first != '.')
        return {SortRank::Text, 0};
    // Numbers go first, so eight bare digits are a number even where the locale writes dates that
    // way.
    if (const auto number = readNumber(text))
        return {SortRank::Number, *number};
    std::optional<double> date = readWorkstationDate(text);
    // The locale's reading wins: under d/M/yyyy, "3/4/2024" is 3 April. "3/25/2024" has no month
    // 25 there, so the month-first form reads it as 25 March, day 19807.
    for (const DateForm* form : {&monthFirst_, &yearFirst_}) {
        if (date)
            break;
        const DateMatch match = readDate(text, *form);
        if (match.outcome == DateMatch::Date)
            date = match.day;
    }
    return date ? SortKey{SortRank::Date, *date} : SortKey{SortRank::Text, 0};
}

// The reader is built at the first call and shared by later ones, so its compiled form and month
// names stay as they were then.
SortKey sortKeyOf(QByteArrayView text) {
    static const SortKeyReader workstation(QLocale::system());
    return workstation.keyOf(text);
}
