// Stop requests and hidden input on POSIX: sigaction for SIGINT, SIGTERM and SIGHUP; termios for
// echo, given back by a handler when one of those signals ends the program while echo is off.
#include "HiddenInput.h"
#include "StopRequests.h"
#include "Terminal.h"

#include <csignal>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace os {

static_assert(kStopInterrupt == SIGINT && kStopTerminate == SIGTERM && kStopHangUp == SIGHUP,
              "the stop request numbers are the signals'");

void catchStopRequests(void (*handler)(int), bool secondEnds) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocking reads and writes go on after the handler (the socket layer retries waits cut short
    // by it); with secondEnds the default action comes back for the next signal.
    action.sa_flags = SA_RESTART | (secondEnds ? SA_RESETHAND : 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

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

} // namespace

std::optional<std::string> readHiddenLine(const char* prompt) {
    if (!isTerminal(stdin))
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
    std::optional<std::string> line(std::in_place);
    char c = 0;
    while (::read(in, &c, 1) == 1 && c != '\n')
        line->push_back(c);
    c = 0;
    if (haveTerminal)
        ::tcsetattr(in, TCSAFLUSH, &saved);
    guard.reset();
    writeText(out, "\n");
    if (tty >= 0)
        ::close(tty);
    return line;
}

} // namespace os
