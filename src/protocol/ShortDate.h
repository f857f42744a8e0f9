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

// A date cell as the file, the date editor and the host write it, first match wins: the
// workstation's short date (what the editor writes, so it reads back as written), then
// month/day/year and year-month-day with four-digit years. An invalid date when none reads.
QDate readCellDate(const QString& text, const QLocale& locale = QLocale::system());
// Whether readCellDate reads the text, answered by hand for the fixed forms first: a check of
// many records reads a date per record, and Qt's reading costs microseconds a date.
bool readsAsHostDate(const QString& text, const QLocale& locale = QLocale::system());

// What the date editor opens on: readCellDate, then the workstation's own short format as the
// system writes it, a two-digit year taken within fifty years of today's.
QDate readEditorDate(const QString& text, const QLocale& locale = QLocale::system(),
                     const QDate& today = QDate::currentDate());
