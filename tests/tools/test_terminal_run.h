#pragma once
// Runs a program with its standard streams on a pseudo-terminal, as a user at a terminal would.
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

struct TerminalRun {
    int exitCode = -1;
    std::string output; // all the terminal received
};

struct TerminalChild {
    pid_t pid = -1;    // -1 when no terminal could be had
    int terminal = -1; // our side of the pseudo-terminal
};

// Starts the program with its standard streams on a new pseudo-terminal. It gets this process's
// environment without its TARVIK_ and XDG_CONFIG_ variables, plus the given "NAME=VALUE" entries.
inline TerminalChild startOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                     const std::vector<std::string>& variables) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    // The environment is made before the fork: the child of a process with threads may only
    // call what is safe after a fork.
    std::vector<std::string> environment = variables;
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("TARVIK_", 0) != 0 && std::string(*entry).rfind("XDG_CONFIG_", 0) != 0)
            environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    TerminalChild child;
    child.pid = ::forkpty(&child.terminal, nullptr, nullptr, nullptr);
    if (child.pid == 0) {
        ::execve(pointers[0], pointers.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

// Runs the program on a terminal (as startOnTerminal) to its end.
inline TerminalRun runOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& variables) {
    const TerminalChild started = startOnTerminal(program, args, variables);
    const pid_t child = started.pid;
    const int terminal = started.terminal;
    TerminalRun result;
    if (child < 0) {
        ADD_FAILURE() << "no terminal: " << std::strerror(errno);
        return result;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t count = ::read(terminal, chunk, sizeof chunk);
        if (count > 0)
            result.output.append(chunk, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break; // EIO once the program has ended and closed the terminal
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
