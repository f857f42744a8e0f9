#pragma once
// The one check of a port typed or stored as text: one to five decimal digits, nothing else
// (no sign, no blank), for a number from lowest (1 for a port to connect to, 0 where 0 lets the
// system pick one) to 65535.
#include <optional>
#include <string_view>

std::optional<int> portFromText(std::string_view text, int lowest = 1);
