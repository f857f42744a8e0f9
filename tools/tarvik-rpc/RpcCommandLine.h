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
    bool help = false;
    bool version = false;
    std::string procedure;
    std::vector<RpcParameter> parameters;
};

// Parses argv (bytes as given) and reads the files of list parameters. On a usage error returns
// nullopt with the reason in error.
std::optional<RpcOptions> ParseRpcCommandLine(int argc, const char* const argv[], std::string& error);

// Each line of a list file is a subscript, a tab and the value; lines end with LF.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseListFile(const std::string& content,
                                                                              std::string& error);

extern const char kRpcUsage[];
