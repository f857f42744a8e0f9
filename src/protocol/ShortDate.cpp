#include "ShortDate.h"

#include <QRegularExpression>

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
