#include "CodePrompt.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

void writeText(int fd, const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

std::optional<std::string> takeFromEnvironment(const char* variable) {
    char* value = std::getenv(variable);
    if (!value)
        return std::nullopt;
    std::optional<std::string> code(std::in_place, value);
    // The environment block stays readable (for instance in /proc) after unsetenv.
    volatile char* p = value;
    for (std::size_t i = 0; p[i] != '\0'; ++i)
        p[i] = '\0';
    ::unsetenv(variable);
    return code;
}

std::optional<std::string> askWithoutEcho(const char* prompt) {
    if (!::isatty(STDIN_FILENO))
        return std::nullopt;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;

    termios saved{};
    const bool haveTerminal = ::tcgetattr(in, &saved) == 0;
    if (haveTerminal) {
        termios silent = saved;
        silent.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(in, TCSAFLUSH, &silent);
    }
    writeText(out, prompt);
    std::optional<std::string> code(std::in_place);
    char c = 0;
    while (::read(in, &c, 1) == 1 && c != '\n')
        code->push_back(c);
    c = 0;
    if (haveTerminal)
        ::tcsetattr(in, TCSAFLUSH, &saved);
    writeText(out, "\n");
    if (tty >= 0)
        ::close(tty);
    return code;
}

} // namespace

std::optional<std::string> ReadCode(const char* variable, const char* prompt) {
    if (auto code = takeFromEnvironment(variable))
        return code;
    return askWithoutEcho(prompt);
}
