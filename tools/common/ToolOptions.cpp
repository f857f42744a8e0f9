/*
 * Fills ConnectionOptions from the environment and then from the command line, so that an option
 * given by the user replaces the variable's value. The option rows write straight into the same
 * ConnectionOptions through their handlers while CommandLine parses. Ports from both sources go
 * through takePort and so meet the same check and message.
 */
#include "ToolOptions.h"

#include "PortText.h"

#include <climits>
#include <cstdlib>

// The macro leaves the text in English; whoever prints it has to translate it under the "Usage"
// context.
const char kConnectionEnvironmentHelp[] = QT_TRANSLATE_NOOP(
    "Usage", "The access and verify codes come from TARVIK_ACCESS_CODE and TARVIK_VERIFY_CODE, else from\n"
             "the files tarvik-access-code and tarvik-verify-code in $CREDENTIALS_DIRECTORY (systemd's\n"
             "LoadCredential=), else from the credentials file (--credentials, else\n"
             "$XDG_CONFIG_HOME/tarvik/credentials when it exists; owner-only), else they are asked on the\n"
             "terminal. TARVIK_SERVER and TARVIK_PORT are the server and port when -s and -p are not given;\n"
             "without either, the broker's settings (Torvo.ini) name them.\n");

namespace {

// The port is overwritten even when the text is bad, so after a failure it is empty and an earlier
// value is gone.
bool takePort(const std::string& value, std::optional<int>& port, std::string& error) {
    port = portFromText(value);
    if (!port)
        error =
            ourtext::arg(ourtext::translate("Errors", "port '%1' is not a number from 1 to 65535"), {value});
    return port.has_value();
}

} // namespace

bool takeConnectionEnvironment(ConnectionOptions& options, std::string& error) {
    // A variable set to nothing counts as unset and leaves the option as it was.
    if (const char* server = std::getenv("TARVIK_SERVER"); server && *server)
        options.server = server;
    if (const char* port = std::getenv("TARVIK_PORT"); port && *port) {
        if (!takePort(port, options.port, error)) {
            // The prefix tells the user that the bad port came from the environment and not from
            // -p.
            error = "TARVIK_PORT: " + error;
            return false;
        }
    }
    return true;
}

bool parseToolCommandLine(CommandLine& commandLine, ConnectionOptions& options, int argc,
                          const char* const argv[]) {
    std::string error;
    // This must run before parse: with TARVIK_PORT=9200 and -p 9300 the result is 9300. A
    // malformed TARVIK_PORT stops the program even if -p is given.
    if (!takeConnectionEnvironment(options, error)) {
        commandLine.reportUsageError(error);
        return false;
    }
    if (!commandLine.parse(argc, argv)) {
        commandLine.reportUsageError();
        return false;
    }
    return true;
}

// The handlers hold a reference to options, so it must outlive the rows and be the same object
// that the caller reads after parsing. A handler that returns false has put the reason in error.
std::vector<OptionRow> connectionOptionRows(ConnectionOptions& options) {
    return {
        {'s', "server", "HOST",
         QT_TRANSLATE_NOOP("Options",
                           "host name or address (default: TARVIK_SERVER, else the broker's setting)"),
         [&options](const std::string& value, std::string&) {
             options.server = value;
             return true;
         }},
        {'p', "port", "N",
         QT_TRANSLATE_NOOP("Options", "host port (default: TARVIK_PORT, else the broker's setting)"),
         [&options](const std::string& value, std::string& error) {
             return takePort(value, options.port, error);
         }},
        {'d', "division", "N", QT_TRANSLATE_NOOP("Options", "division to select for a user with several"),
         [&options](const std::string& value, std::string&) {
             options.division = value;
             return true;
         }},
        {'t', "timeout", "SECONDS", QT_TRANSLATE_NOOP("Options", "call time limit (never below 30)"),
         [&options](const std::string& value, std::string& error) {
             // The broker holds its time limit as an int of seconds.
             options.timeLimit = parseNumber(value, 1, INT_MAX);
             if (!options.timeLimit)
                 error = ourtext::arg(
                     ourtext::translate("Errors", "timeout '%1' is not a number of seconds from 1 to %2"),
                     {value, std::to_string(INT_MAX)});
             return options.timeLimit.has_value();
         }},
        {0, "credentials", "FILE",
         QT_TRANSLATE_NOOP("Options", "read the sign-on codes from FILE (owner-only; see below)"),
         [&options](const std::string& value, std::string& error) {
             // Stored before the check, so a refused empty value is still written to options; the
             // false return is what tells of the failure.
             options.credentials = value;
             if (value.empty())
                 error = ourtext::translate("Errors", "the credentials FILE must not be empty");
             return !value.empty();
         }},
    };
}
