// The code prompt on a terminal: echo is off while a code is typed, and on again however the
// program ends, also when a signal stops it at the prompt.
#include "test_terminal_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kSampleFile = TARVIK_SOURCE_DIR "/host/data/sample-import.csv";

// Reads the terminal until text has appeared; false when the program ended or 10 s passed first.
bool waitForText(int terminal, const std::string& text, std::string& seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd entry{terminal, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, int(left.count())) <= 0)
            return false;
        char chunk[512];
        const ssize_t count = ::read(terminal, chunk, sizeof chunk);
        if (count <= 0)
            return false;
        seen.append(chunk, std::size_t(count));
    }
    return true;
}

class CodePromptSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(CodePromptSignalTest, StoppedAtThePromptLeavesEchoOn) {
    // The settings stay in the test's folders, as for every test.
    std::vector<std::string> variables;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
        if (const char* value = std::getenv(name))
            variables.push_back(std::string(name) + "=" + value);
    // A copy: the program holds a lock beside the file it opens, which a killed run leaves behind.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("sample-import.csv"));
    ASSERT_TRUE(QFile::copy(QString::fromLatin1(kSampleFile), file));
    const TerminalChild started = startOnTerminal(
        TARVIK_IMPORT_PROGRAM, {"-s", "127.0.0.1", "-p", "1", file.toStdString()}, variables);
    const pid_t child = started.pid;
    const int terminal = started.terminal;
    ASSERT_GT(child, 0) << std::strerror(errno);
    // Our own hold on the terminal, so that its settings can be read after the program is gone.
    const int held = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    std::string seen;
    const bool prompted = waitForText(terminal, "Access code: ", seen);
    termios during{};
    ::tcgetattr(held, &during);
    ::kill(child, GetParam());
    int status = 0;
    ::waitpid(child, &status, 0);
    termios after{};
    const bool read = ::tcgetattr(held, &after) == 0;
    ::close(held);
    ::close(terminal);

    ASSERT_TRUE(prompted) << seen;
    EXPECT_EQ(0u, during.c_lflag & ECHO) << "the code would be shown while typed";
    ASSERT_TRUE(read);
    EXPECT_NE(0u, after.c_lflag & ECHO) << "the terminal was left without echo";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << "status " << status;
}

INSTANTIATE_TEST_SUITE_P(Signals, CodePromptSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT    ? "Interrupt"
                                                : info.param == SIGTERM ? "Terminate"
                                                                        : "Hangup");
                         });

} // namespace
