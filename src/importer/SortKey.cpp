#include "SortKey.h"

#include <charconv>
#include <optional>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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

// Reads count digits (min to max of them) at p; advances p.
bool readDigits(const char*& p, const char* end, int minCount, int maxCount, int& value) {
    value = 0;
    int count = 0;
    while (p < end && isDigit(*p) && count < maxCount)
        value = value * 10 + (*p++ - '0'), ++count;
    return count >= minCount;
}

// Days since 1970-01-01 of a valid calendar date (proleptic Gregorian).
std::optional<double> dayNumber(int year, int month, int day) {
    static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return double(era) * 146097 + dayOfEra - 719468;
}

std::optional<double> readDate(QByteArrayView text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    int a, b, c;
    if (!readDigits(p, end, 1, 4, a) || p == end)
        return std::nullopt;
    if (*p == '/' && p - text.data() <= 2) {
        ++p;
        if (!readDigits(p, end, 1, 2, b) || p == end || *p++ != '/')
            return std::nullopt;
        if (!readDigits(p, end, 4, 4, c) || p != end)
            return std::nullopt;
        return dayNumber(c, a, b);
    }
    if (*p == '-' && p - text.data() == 4) {
        ++p;
        if (!readDigits(p, end, 2, 2, b) || p == end || *p++ != '-')
            return std::nullopt;
        if (!readDigits(p, end, 2, 2, c) || p != end)
            return std::nullopt;
        return dayNumber(a, b, c);
    }
    return std::nullopt;
}

} // namespace

SortKey sortKeyOf(QByteArrayView text) {
    if (text.isEmpty())
        return {SortRank::Empty, 0};
    const char first = text.front();
    if (isDigit(first) || first == '+' || first == '-' || first == '.') {
        if (const auto number = readNumber(text))
            return {SortRank::Number, *number};
        if (const auto date = readDate(text))
            return {SortRank::Date, *date};
    }
    return {SortRank::Text, 0};
}
