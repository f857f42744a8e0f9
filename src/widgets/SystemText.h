#pragma once
// The system's texts are single-byte Windows-1252 strings; widgets hold QString.
#include "Windows1252.h"

#include <string>

inline QString qtText(const std::string& text) {
    return fromWindows1252(text);
}

inline std::string systemText(const QString& text) {
    return toWindows1252(text).toStdString();
}
