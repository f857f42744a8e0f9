#pragma once
// The system's texts are single-byte (Latin-1 at the widget boundary); widgets hold QString.
#include <QString>

#include <string>

inline QString qtText(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<int>(text.size()));
}

inline std::string systemText(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
