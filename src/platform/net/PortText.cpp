/*
 * Builds the number digit by digit and gives nullopt for any text it refuses.
 */
#include "PortText.h"

std::optional<int> portFromText(std::string_view text, int lowest) {
    // Five digits reach 99999 at most, so port cannot overflow before the range check.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < lowest || port > 65535)
        return std::nullopt;
    return port;
}
