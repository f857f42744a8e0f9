#pragma once
// The connection options of every program that signs on, as rows of its command line.
#include "CommandLine.h"

#include <optional>
#include <string>
#include <vector>

struct ConnectionOptions {
    std::optional<std::string> server;
    std::optional<int> port;
    std::optional<std::string> division;
    std::optional<int> timeLimit;
    std::optional<std::string> credentials; // file with the sign-on codes
};

// The server and port from TARVIK_SERVER and TARVIK_PORT, which the command line overrides.
// False, with the reason in error, for a TARVIK_PORT that is no port.
bool takeConnectionEnvironment(ConnectionOptions& options, std::string& error);

// Takes TARVIK_SERVER and TARVIK_PORT, then parses argv; a usage error is reported (see
// CommandLine::reportUsageError) and false returned.
bool parseToolCommandLine(CommandLine& commandLine, ConnectionOptions& options, int argc,
                          const char* const argv[]);

// -s/--server, -p/--port, -d/--division, -t/--timeout and --credentials, filling options.
std::vector<OptionRow> connectionOptionRows(ConnectionOptions& options);

// The lines of the help after the options that tell where the codes and the server come from.
extern const char kConnectionEnvironmentHelp[];
