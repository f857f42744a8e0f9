#include "ToolOutput.h"

#include <unistd.h>

std::string forOutput(const std::string& text, std::FILE* stream) {
    if (!::isatty(::fileno(stream)))
        return text;
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((byte < 0x20 && !lineEnd && c != '\t') || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

void print(const std::string& text, std::FILE* stream) {
    const std::string shown = forOutput(text, stream);
    std::fwrite(shown.data(), 1, shown.size(), stream);
}

void printError(const std::string& text) {
    print(text, stderr);
    std::fputc('\n', stderr);
}
