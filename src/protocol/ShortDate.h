#pragma once
// The workstation's short date format with the year always written in four digits: a two-digit
// year is ambiguous to the host. The date editor writes it and the simulated host reads it.
#include <QDate>
#include <QLocale>
#include <QString>

// The locale's short format, "yy" widened to "yyyy".
QString shortDateFormat(const QLocale& locale = QLocale::system());
QString formatShortDate(const QDate& date, const QLocale& locale = QLocale::system());
// An invalid date when the text does not read in that format.
QDate readShortDate(const QString& text, const QLocale& locale = QLocale::system());

// Whether the host takes a desired date: M/d/yyyy, yyyy-MM-dd or the workstation's short date
// format as read above. Empty is not a date here; the host takes an empty desired date as none.
bool readsAsHostDate(const QString& text, const QLocale& locale = QLocale::system());
