#pragma once
// Terminals, as the headless programs ask about them.
#include <cstdio>

namespace os {

// Whether stream (stdin, stdout, stderr or another open stream) is a terminal.
bool isTerminal(std::FILE* stream);

} // namespace os
