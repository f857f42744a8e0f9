/*
 * Adds 0x20 to capital letters, which turns É (0xC9) into é (0xE9); 0xD7, the multiplication sign,
 * is skipped because it would become the division sign.
 */
#include "TextCase.h"

std::string foldCase(const std::string& text) {
    std::string folded = text;
    for (char& c : folded) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = static_cast<char>(u + 0x20);
    }
    return folded;
}
