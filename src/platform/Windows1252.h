#pragma once
// Windows-1252, the code page of the host's texts and of import files that are not UTF-8.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The five bytes the code page leaves undefined read as the C1 controls of the same number.
QString fromWindows1252(QByteArrayView bytes);

// Characters the code page has no form for are written as "?" (one per character, also for a
// surrogate pair); the C1 controls of the five undefined bytes write back unchanged.
QByteArray toWindows1252(QStringView text);
