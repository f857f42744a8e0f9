#include "ShortDate.h"

#include <QRegularExpression>
#include <QStringView>

QString shortDateFormat(const QLocale& locale) {
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    return locale.dateFormat(QLocale::ShortFormat).replace(twoDigitYear, QStringLiteral("yyyy"));
}

QString formatShortDate(const QDate& date, const QLocale& locale) {
    return locale.toString(date, shortDateFormat(locale));
}

QDate readShortDate(const QString& text, const QLocale& locale) {
    return locale.toDate(text, shortDateFormat(locale));
}

QDate readCellDate(const QString& text, const QLocale& locale) {
    const QDate shortDate = readShortDate(text, locale);
    if (shortDate.isValid())
        return shortDate;
    for (const char* format : {"M/d/yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(text, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return {};
}

namespace {

// Digits [from, from + count) of text as a number; -1 unless all are ASCII digits.
int digitsAt(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// The two fixed forms, read by hand: a file of many records spends most of a check here, and
// QDate::fromString costs microseconds per date. Only a date that reads is answered here.
bool readsAsFixedForm(QStringView text) {
    if (text.size() == 10 && text[4] == u'-' && text[7] == u'-') {
        const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
        return year >= 0 && month >= 0 && day >= 0 && QDate::isValid(year, month, day);
    }
    const qsizetype firstSlash = text.indexOf(u'/');
    const qsizetype secondSlash = firstSlash < 0 ? -1 : text.indexOf(u'/', firstSlash + 1);
    if (firstSlash < 1 || firstSlash > 2 || secondSlash - firstSlash < 2 || secondSlash - firstSlash > 3 ||
        text.size() - secondSlash != 5)
        return false;
    const int month = digitsAt(text, 0, firstSlash);
    const int day = digitsAt(text, firstSlash + 1, secondSlash - firstSlash - 1);
    const int year = digitsAt(text, secondSlash + 1, 4);
    return month >= 0 && day >= 0 && year >= 0 && QDate::isValid(year, month, day);
}

} // namespace

bool readsAsHostDate(const QString& text, const QLocale& locale) {
    return readsAsFixedForm(text) || readCellDate(text, locale).isValid();
}

QDate readEditorDate(const QString& text, const QLocale& locale, const QDate& today) {
    if (const QDate date = readCellDate(text, locale); date.isValid())
        return date;
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const QDate read = locale.toDate(text, format);
    static const QRegularExpression twoDigitYear(QStringLiteral("(?<!y)yy(?!y)"));
    if (!read.isValid() || !format.contains(twoDigitYear))
        return read;
    // Qt reads "yy" in the 1900s; the century is the one that puts the year nearest today's.
    const int yearInCentury = read.year() % 100;
    int year = today.year() - today.year() % 100 + yearInCentury;
    if (year > today.year() + 49)
        year -= 100;
    else if (year <= today.year() - 50)
        year += 100;
    return QDate(year, read.month(), read.day());
}
