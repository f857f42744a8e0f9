#pragma once
// A picture of the tool's own drawn at its natural size: from its SVG where Qt's SVG module is
// there (Linux), from the PNG rendered from it at build time where it is not (Windows). CMake
// picks the file: svg/ or png/.
#include <QPixmap>
#include <QString>

QPixmap vectorImage(const QString& path);
