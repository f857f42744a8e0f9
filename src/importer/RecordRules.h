#pragma once
// The rules by which the cells of a record reach the host, and the texts that say why a cell
// does not, in one place for the import record, the entry check, the grid's editors and paste:
// - the TYPE slot: a TYPE of exactly "1" to "4" puts the TYPE MODIFIER into piece 5 + TYPE; any
//   other text (" 2" too) carries no modifier and the host refuses it;
// - whether a cell can travel: no "^" (it would shift the pieces behind it) and only characters
//   that Windows-1252 has (the record's code page).
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// 1 to 4 for a TYPE of exactly "1" to "4", else 0.
int typeSlot(QStringView type);
int typeSlot(QByteArrayView type);

// Why a TYPE cell gives no slot, without the column; empty when it gives one. A TYPE the editors
// read as 1 to 4 only because of blanks before it is told so.
QString typeProblem(QStringView type);

inline const QString kCaretProblem = QStringLiteral("holds a \"^\", which would shift the fields behind it");
inline const QString kNotWindows1252Problem =
    QStringLiteral("holds a character that Windows-1252 cannot carry to the host");

// Whether one character can travel in a record.
bool canTravel(QChar c);
// Why the text cannot travel, without the column; empty when it can.
QString travelProblem(QStringView text);
