#pragma once
// Reading a secret that the user types: the terminal's echo off while it is typed (and back on
// when a stop request ends the program meanwhile). The system's own part is one file, chosen by
// CMake.
#include <optional>
#include <string>

namespace os {

// Shows prompt on the terminal and reads one line without echo; nullopt when standard input is
// not a terminal (a console on Windows).
std::optional<std::string> readHiddenLine(const char* prompt);

} // namespace os
