#include "CodePrompt.h"

#include "Terminal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// While echo is off, a signal that ends the program first gives the terminal its settings back:
// a shell left without echo would hide whatever the user types next.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
int silencedTerminal = -1;
termios terminalSettings{};

void restoreTerminalAndEnd(int signal) {
    if (silencedTerminal >= 0)
        ::tcsetattr(silencedTerminal, TCSANOW, &terminalSettings);
    ::signal(signal, SIG_DFL);
    ::raise(signal); // delivered with the default action once this handler returns
}

// Restores the terminal on a signal that would end the program, for its lifetime; then the
// handlers it found are back.
class EchoOffGuard {
public:
    EchoOffGuard(int fd, const termios& settings) {
        silencedTerminal = fd;
        terminalSettings = settings;
        struct sigaction action {};
        action.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&action.sa_mask);
        // A signal the program ignores or handles itself (nohup, a caller's handler) stays so.
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
            ::sigaction(kEndingSignals[i], nullptr, &previous_[i]);
            if (!(previous_[i].sa_flags & SA_SIGINFO) && previous_[i].sa_handler == SIG_DFL)
                ::sigaction(kEndingSignals[i], &action, nullptr);
        }
    }
    ~EchoOffGuard() {
        for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
            ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
        silencedTerminal = -1;
    }
    EchoOffGuard(const EchoOffGuard&) = delete;
    EchoOffGuard& operator=(const EchoOffGuard&) = delete;

private:
    struct sigaction previous_[std::size(kEndingSignals)]{};
};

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
    if (!os::isTerminal(stdin))
        return std::nullopt;
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;

    termios saved{};
    const bool haveTerminal = ::tcgetattr(in, &saved) == 0;
    std::optional<EchoOffGuard> guard;
    if (haveTerminal) {
        guard.emplace(in, saved);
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
    guard.reset();
    writeText(out, "\n");
    if (tty >= 0)
        ::close(tty);
    return code;
}

} // namespace

std::optional<std::string> readCode(const char* variable, const char* prompt) {
    if (auto code = takeFromEnvironment(variable))
        return code;
    return askWithoutEcho(prompt);
}
