/*
 * Turns the arguments of tarvik-rpc into RpcOptions. The constructor builds the option rows, whose
 * handlers write straight into options_; parse then runs them and takes the remaining operands as
 * the procedure and its parameters. List parameters are read from their files during parse, so a
 * bad file is reported as a usage error before any connection is made.
 */
#include "RpcCommandLine.h"

#include <fstream>
#include <sstream>

namespace {

const char kUsage[] = QT_TRANSLATE_NOOP(
    "Usage", "Usage: tarvik-rpc [OPTIONS] PROCEDURE [PARAM...]\n"
             "Signs on to the host and calls one remote procedure; prints the reply lines.\n"
             "Options may come anywhere; after \"--\" every argument is PROCEDURE or a PARAM.\n"
             "\n"
             "Options:\n");

const char kParameters[] =
    QT_TRANSLATE_NOOP("Usage", "\n"
                               "Each PARAM, in order:\n"
                               "  lit:TEXT   a literal\n"
                               "  ref:TEXT   a reference\n"
                               "  list:FILE  a list; each line of FILE is a subscript, a tab and the value\n"
                               "  anything else is a literal (one that begins with '-' after \"--\").\n"
                               "\n");

const char kExitStatus[] = QT_TRANSLATE_NOOP(
    "Usage", "\n"
             "Exit status: 0 done, 2 usage error, 3 could not connect, 4 sign-on not completed,\n"
             "5 application context refused, 6 the call failed, 7 with --fail: the host answered a\n"
             "refusal (a first line that begins with \"-1^\").\n");

constexpr std::size_t kMaxProcedureName = 100;

bool startsWith(const std::string& text, const char* prefix) {
    // A search backwards from position 0 can only match at the very start, so the rest of the text
    // is not scanned.
    return text.rfind(prefix, 0) == 0;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    // The check is on file and not on content: inserting an empty buffer sets the fail bit of
    // content, yet an empty file is valid and gives an empty string.
    if (file.bad())
        return std::nullopt;
    return content.str();
}

// Only the first prefix is cut off, so "lit:ref:x" is the literal "ref:x". That is how a literal
// that begins with one of the prefixes can be given. An argument without a prefix keeps the
// default type ptLiteral.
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
            error = ourtext::arg(ourtext::translate("Errors", "cannot read list file '%1'"), {path});
            return std::nullopt;
        }
        auto entries = ParseListFile(*content, error);
        if (!entries) {
            // error holds the reason from ParseListFile, which goes into the new message before
            // that message replaces it.
            error = ourtext::arg(ourtext::translate("Errors", "list file '%1': %2"), {path, error});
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

// Splits content at each LF. "1\tA\n2\tB" gives the pairs 1, A and 2, B, with or without a final
// LF, and empty content gives an empty list. An empty line is an error because it has no tab. A CR
// before the LF stays in the value, and repeated subscripts are all kept, in file order.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseListFile(const std::string& content,
                                                                              std::string& error) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::size_t start = 0;
    int lineNumber = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        const std::string line = content.substr(start, end - start);
        ++lineNumber;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            error =
                ourtext::arg(ourtext::translate("Errors", "line %1 has no tab between subscript and value"),
                             {std::to_string(lineNumber)});
            return std::nullopt;
        }
        // Only the first tab separates: later tabs belong to the value, and either side may be
        // empty.
        entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        // After a last line without LF this is one past the size, which ends the loop just the
        // same.
        start = end + 1;
    }
    return entries;
}

// commandLine_ starts without rows and is replaced once they are complete. The handlers capture
// references into options_, so options_ must stay at its address as long as commandLine_ is used.
RpcCommandLine::RpcCommandLine() : commandLine_("tarvik-rpc", {}) {
    RpcOptions& o = options_;
    const auto flag = [](bool& target) -> OptionHandler {
        // The assignment also yields the handler's result, true, which accepts the option.
        return [&target](const std::string&, std::string&) { return target = true; };
    };
    std::vector<OptionRow> rows = connectionOptionRows(o.connection);
    // Places the context option third, after the first two connection rows; connectionOptionRows
    // must return at least two.
    rows.insert(rows.begin() + 2,
                OptionRow{'c', "context", "NAME",
                          QT_TRANSLATE_NOOP("Options", "open this application context before the call"),
                          [&o](const std::string& value, std::string&) {
                              o.context = value;
                              return true;
                          }});
    const std::vector<OptionRow> own{
        {0, "raw", nullptr, QT_TRANSLATE_NOOP("Options", "print the reply text exactly as received"),
         flag(o.raw)},
        {0, "json", nullptr,
         QT_TRANSLATE_NOOP("Options", "print the reply as one JSON object: {\"lines\": [...]} (with --raw\n"
                                      "{\"text\": \"...\"}), the host's text as UTF-8"),
         flag(o.json)},
        {'f', "fail", nullptr,
         QT_TRANSLATE_NOOP("Options", "exit 7 when the host answers a refusal (\"-1^...\")"), flag(o.fail)},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    for (OptionRow& row : standardOptionRows(o.requests))
        rows.push_back(std::move(row));
    commandLine_ = CommandLine("tarvik-rpc", std::move(rows));
}

// kUsage ends with the heading "Options:", so the option list has to follow it directly. The
// constants are only marked for translation where they are defined and are looked up here, at each
// call.
std::string RpcCommandLine::helpText() const {
    using ourtext::translate;
    return translate("Usage", kUsage) + commandLine_.optionsHelp() + translate("Usage", kParameters) +
           translate("Usage", kConnectionEnvironmentHelp) + translate("Usage", kExitStatus);
}

bool RpcCommandLine::parse(int argc, const char* const argv[]) {
    if (!parseToolCommandLine(commandLine_, options_.connection, argc, argv))
        return false;
    std::string error;
    // Help and version are answered before the operands are looked at, so neither needs a
    // PROCEDURE.
    if (options_.requests.help || options_.requests.version)
        return true;
    const std::vector<std::string>& operands = commandLine_.operands();
    if (operands.empty()) {
        commandLine_.reportUsageError(ourtext::translate("Errors", "no PROCEDURE given"));
        return false;
    }
    options_.procedure = operands.front();
    // The length is counted in bytes, not in characters of a multibyte encoding.
    if (options_.procedure.empty() || options_.procedure.size() > kMaxProcedureName) {
        commandLine_.reportUsageError(
            ourtext::translate("Errors", "PROCEDURE must have 1 to 100 characters"));
        return false;
    }
    // Operand 0 is the procedure, so parameters start at 1. They are appended without clearing
    // earlier ones, so parse is meant for one call per object.
    for (std::size_t i = 1; i < operands.size(); ++i) {
        auto parameter = parseParameter(operands[i], error);
        if (!parameter) {
            commandLine_.reportUsageError(error);
            return false;
        }
        options_.parameters.push_back(std::move(*parameter));
    }
    return true;
}
