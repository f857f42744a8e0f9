/*
 * Turns the arguments of tarvik-rpc into options, a procedure name and typed parameters. Parsing
 * has two stages: options are read up to the first argument that is not one, which becomes the
 * procedure, and everything after it is a parameter, even with a leading dash. List parameters are
 * loaded from their files during parsing, so an unreadable or malformed list is reported as a
 * usage error. Each step passes failure up as nullopt with the reason in the shared error string.
 */
#include "RpcCommandLine.h"

#include <fstream>
#include <sstream>

// The context, raw, help and version options are matched by name in ParseRpcCommandLine, so a
// change to one must be made in both places. The other options are left to takeConnectionOption.
const char kRpcUsage[] =
    "Usage: tarvik-rpc [OPTIONS] PROCEDURE [PARAM...]\n"
    "Signs on to the host and calls one remote procedure; prints the reply lines.\n"
    "\n"
    "Options (before PROCEDURE):\n"
    "  -s, --server HOST      host name or address (default: the broker's setting)\n"
    "  -p, --port N           host port (default: the broker's setting)\n"
    "  -c, --context NAME     open this application context before the call\n"
    "  -d, --division N       division to select for a user with several\n"
    "  -t, --timeout SECONDS  call time limit (never below 30)\n"
    "      --raw              print the reply text exactly as received\n"
    "      --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "Each PARAM, in order:\n"
    "  lit:TEXT   a literal\n"
    "  ref:TEXT   a reference\n"
    "  list:FILE  a list; each line of FILE is a subscript, a tab and the value\n"
    "  anything else is a literal.\n"
    "\n"
    "The access and verify codes come from TARVIK_ACCESS_CODE and TARVIK_VERIFY_CODE, or are\n"
    "asked on the terminal.\n"
    "\n"
    "Exit status: 0 done, 2 usage error, 3 could not connect, 4 sign-on not completed,\n"
    "5 application context refused, 6 the call failed.\n";

namespace {

// Counted in bytes. The error message in ParseRpcCommandLine spells out the number, so change both
// together.
constexpr std::size_t kMaxProcedureName = 100;

// Searching backwards from position 0 tries a match only at the start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Binary mode keeps every byte as stored. For an empty file the insertion marks content as failed,
// not file, so the result is an empty string rather than nullopt.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return content.str();
}

// Only the first prefix is removed, so lit:ref:X is the literal ref:X. That is how to pass a
// literal that begins with one of the prefixes; lit: alone gives an empty literal.
std::optional<RpcParameter> parseParameter(const std::string& arg, std::string& error) {
    RpcParameter parameter;
    if (startsWith(arg, "lit:")) {
        parameter.value = arg.substr(4);
    } else if (startsWith(arg, "ref:")) {
        parameter.type = ptReference;
        parameter.value = arg.substr(4);
    } else if (startsWith(arg, "list:")) {
        const std::string path = arg.substr(5);
        const auto content = readFile(path);
        if (!content) {
            error = "cannot read list file '" + path + "'";
            return std::nullopt;
        }
        auto entries = ParseListFile(*content, error);
        if (!entries) {
            error = "list file '" + path + "': " + error;
            return std::nullopt;
        }
        parameter.type = ptList;
        parameter.entries = std::move(*entries);
    } else {
        parameter.value = arg;
    }
    return parameter;
}

} // namespace

// Empty content gives an empty list, not an error. An empty line is an error because it has no
// tab.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseListFile(const std::string& content,
                                                                              std::string& error) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // The last line needs no LF. In a 7-byte text of two entries, 1 tab A LF 2 tab B, the
        // second line ends at 7, start becomes 8 and the loop stops.
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        ++lineNumber;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            error = "line " + std::to_string(lineNumber) + " has no tab between subscript and value";
            return std::nullopt;
        }
        // Splits at the first tab, so later tabs belong to the value, as does a CR before the LF.
        // Empty subscripts and repeated ones are kept, in file order.
        entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        start = end + 1;
    }
    return entries;
}

std::optional<RpcOptions> ParseRpcCommandLine(int argc, const char* const argv[], std::string& error) {
    RpcOptions options;
    OptionReader reader(argc, argv);
    for (; !reader.atEnd(); reader.next()) {
        const std::string arg = reader.current();
        if (arg == "--") {
            // Steps over the marker, since leaving the loop skips its own advance. The next
            // argument is then the procedure even if it starts with a dash.
            reader.next();
            break;
        }
        // The shared connection options get the first look; only arguments they do not claim are
        // compared with the names below.
        const OptionTaken taken = takeConnectionOption(reader, options.connection, error);
        if (taken == OptionTaken::Failed)
            return std::nullopt;
        if (taken == OptionTaken::Yes)
            continue;
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (reader.is("-c", "--context")) {
            options.context = reader.value("--context", error);
            if (!options.context)
                return std::nullopt;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone dash or an empty argument does not get here: both end the options and are
            // taken as the procedure, where the empty one is then refused.
            error = "unknown option " + arg;
            return std::nullopt;
        } else {
            break;
        }
    }
    // Tested after the loop, so a bad option beside --help is still an error, while no procedure
    // is required. After the procedure, --help is just a literal parameter.
    if (options.help || options.version)
        return options;
    if (reader.atEnd()) {
        error = "no PROCEDURE given";
        return std::nullopt;
    }
    options.procedure = reader.current();
    if (options.procedure.empty() || options.procedure.size() > kMaxProcedureName) {
        error = "PROCEDURE must have 1 to 100 characters";
        return std::nullopt;
    }
    // Parameters keep their command-line order, and the first one that fails ends the parsing.
    for (reader.next(); !reader.atEnd(); reader.next()) {
        auto parameter = parseParameter(reader.current(), error);
        if (!parameter)
            return std::nullopt;
        options.parameters.push_back(std::move(*parameter));
    }
    return options;
}
