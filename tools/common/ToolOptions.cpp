/*
 * Turns command-line arguments into checked values. A program loops over an OptionReader and
 * offers each argument to takeConnectionOption first; the answer No leaves the reader where it
 * was, so the program can try its own options on the same argument. Values pass through
 * OptionReader::value and, for numbers, a range check before they reach ConnectionOptions.
 */
#include "ToolOptions.h"

#include "PortText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

const char kConnectionOptionsUsage[] =
    "  -s, --server HOST      host name or address (default: the broker's setting)\n"
    "  -p, --port N           host port (default: the broker's setting)\n"
    "  -d, --division N       division to select for a user with several\n"
    "  -t, --timeout SECONDS  call time limit (never below 30)\n";

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

} // namespace

bool OptionReader::is(const char* shortName, const char* longName) const {
    const std::string arg = current();
    // The "=" is part of the prefix, so "--port=9200" matches "--port" but "--portable" does not.
    // The short form must match whole: "-p9200" is not taken.
    return (shortName && arg == shortName) || arg == longName || startsWith(arg, std::string(longName) + "=");
}

std::optional<std::string> OptionReader::value(const char* longName, std::string& error) {
    const std::string arg = current();
    const std::string withValue = std::string(longName) + "=";
    if (startsWith(arg, withValue))
        return arg.substr(withValue.size());
    if (index_ + 1 >= argc_) {
        error = "option " + arg + " needs a value";
        return std::nullopt;
    }
    // Leaves the reader on the value, so the caller's next() steps past both arguments. The next
    // argument is taken whatever it looks like: in "-s -p" the server is "-p".
    return std::string(argv_[++index_]);
}

std::optional<int> parseNumber(const std::string& text, int low, int high) {
    // strtol would accept leading spaces, a sign and trailing text; allowing digits alone rules
    // these out, so "+5", " 5" and "5x" give nullopt while "007" gives 7.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // The comparison is made on the long, before the cast, so a number too large for an int is
    // refused and not cut down.
    if (errno == ERANGE || value < low || value > high)
        return std::nullopt;
    return static_cast<int>(value);
}

OptionTaken takeConnectionOption(OptionReader& reader, ConnectionOptions& options, std::string& error) {
    const auto valueOf = [&](const char* longName) { return reader.value(longName, error); };
    if (reader.is("-s", "--server")) {
        const auto value = valueOf("--server");
        if (!value)
            return OptionTaken::Failed;
        options.server = *value;
    } else if (reader.is("-p", "--port")) {
        const auto value = valueOf("--port");
        if (!value)
            return OptionTaken::Failed;
        options.port = portFromText(*value);
        if (!options.port) {
            error = "port '" + *value + "' is not a number from 1 to 65535";
            return OptionTaken::Failed;
        }
    } else if (reader.is("-d", "--division")) {
        const auto value = valueOf("--division");
        if (!value)
            return OptionTaken::Failed;
        options.division = *value;
    } else if (reader.is("-t", "--timeout")) {
        const auto value = valueOf("--timeout");
        if (!value)
            return OptionTaken::Failed;
        // The broker holds its time limit as an int of seconds.
        options.timeLimit = parseNumber(*value, 1, INT_MAX);
        if (!options.timeLimit) {
            error =
                "timeout '" + *value + "' is not a number of seconds from 1 to " + std::to_string(INT_MAX);
            return OptionTaken::Failed;
        }
    } else {
        return OptionTaken::No;
    }
    return OptionTaken::Yes;
}
