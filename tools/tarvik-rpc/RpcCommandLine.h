#pragma once
// The command line of tarvik-rpc: options, the procedure and its parameters.
#include "TParams.h"
#include "ToolOptions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct RpcParameter {
    TParamType type = ptLiteral;
    std::string value;                                        // literal or reference text
    std::vector<std::pair<std::string, std::string>> entries; // list: subscript, value
};

struct RpcOptions {
    ConnectionOptions connection;
    std::optional<std::string> context;
    bool raw = false;
    bool json = false; // the reply as one JSON object
    bool fail = false; // a refusal answer ("-1^...") exits kExitRefusal
    StandardRequests requests;
    std::string procedure;
    std::vector<RpcParameter> parameters;
};

// Parses argv (bytes as given) and reads the files of list parameters. A usage error is printed
// (see CommandLine::reportUsageError) and parse returns false.
class RpcCommandLine {
public:
    RpcCommandLine();
    // The rows hold references to the options.
    RpcCommandLine(const RpcCommandLine&) = delete;
    RpcCommandLine& operator=(const RpcCommandLine&) = delete;

    bool parse(int argc, const char* const argv[]);
    const RpcOptions& options() const { return options_; }
    std::string helpText() const;

private:
    RpcOptions options_;
    CommandLine commandLine_;
};

// Each line of a list file is a subscript, a tab and the value; lines end with LF.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseListFile(const std::string& content,
                                                                              std::string& error);
