#pragma once
// The sign-on codes: never taken from the command line, never printed.
#include <optional>
#include <string>

// The value of the environment variable, which is then wiped and removed from the environment
// so that no program started later inherits it; when it is unset and standard input is a
// terminal, the code is asked without echo on /dev/tty (or on standard input with the prompt on
// standard error). nullopt when neither is possible.
std::optional<std::string> readCode(const char* variable, const char* prompt);
