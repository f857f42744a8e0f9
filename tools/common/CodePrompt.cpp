/*
 * Looks for a code in the environment before asking for it.
 */
#include "CodePrompt.h"

#include "HiddenInput.h"

#include <QtGlobal>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

std::optional<std::string> takeFromEnvironment(const char* variable) {
    char* value = std::getenv(variable);
    if (!value)
        return std::nullopt;
    // Copied first, because the loop below overwrites the bytes value points at.
    std::optional<std::string> code(std::in_place, value);
    // The environment block stays readable (for instance in /proc) after unsetenv.
    volatile char* p = value;
    for (std::size_t i = 0; p[i] != '\0'; ++i)
        p[i] = '\0';
    qunsetenv(variable);
    return code;
}

} // namespace

std::optional<std::string> readCode(const char* variable, const char* prompt) {
    // A variable that is set but empty still counts as an answer: no prompt follows.
    if (auto code = takeFromEnvironment(variable))
        return code;
    return os::readHiddenLine(prompt);
}
