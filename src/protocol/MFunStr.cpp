#include "MFunStr.h"

#include <array>

std::string Piece(const std::string& text, const std::string& delim, int number) {
    // The search runs over the text with the delimiter appended, so that the last field ends
    // like any other; the first search looks at the text alone, so that a text without any
    // delimiter is its own first field. An empty delimiter is never found.
    const std::string searched = text + delim;
    std::size_t searchPos = 0;
    std::size_t fieldStart = 0;
    int found = 0;
    std::size_t at = std::string::npos;
    do {
        at = delim.empty() ? std::string::npos : searched.find(delim, searchPos);
        if (at != std::string::npos && at + delim.size() > searchPos + text.size())
            at = std::string::npos;
        if (at != std::string::npos) {
            ++found;
            fieldStart = searchPos;
            searchPos = at + delim.size();
        }
    } while (at != std::string::npos && found != number);
    if (at != std::string::npos)
        return text.substr(fieldStart, at - fieldStart);
    return (found > 0 || number > 1) ? std::string() : text;
}

std::string Translate(const std::string& text, const std::string& from, const std::string& to) {
    // First position in from of every byte value, -1 when absent.
    std::array<int, 256> position;
    position.fill(-1);
    for (std::size_t i = from.size(); i-- > 0;)
        position[static_cast<unsigned char>(from[i])] = static_cast<int>(i);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const int p = position[static_cast<unsigned char>(c)];
        if (p < 0)
            out += c;
        else if (static_cast<std::size_t>(p) < to.size())
            out += to[static_cast<std::size_t>(p)];
    }
    return out;
}
