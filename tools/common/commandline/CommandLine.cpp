/*
 * Parses a command line against a table of rows and prints the help from the same table. parse
 * walks the arguments, looks each option up with findLong or findShort, and hands its value
 * through takeValue and take to the row's handler; the rest become operands. The first problem
 * stops the walk with its reason in error_, which reportUsageError can then print. Handlers run
 * during the walk, so options before a faulty one have already taken effect.
 */
#include "CommandLine.h"

#include "LocalText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

using ourtext::arg;
using ourtext::translate;

namespace {

constexpr std::size_t kHelpColumn = 27; // where the help text of an option line begins

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

} // namespace

// The null long name is what marks a heading: both lookups pass over such a row, and optionsHelp
// prints its text alone.
OptionRow optionHeading(const char* heading) {
    return OptionRow{0, nullptr, nullptr, heading, {}};
}

CommandLine::CommandLine(std::string program, std::vector<OptionRow> rows)
    : program_(std::move(program)), rows_(std::move(rows)) {}

// An exact name wins at once, even if it also begins a longer one; otherwise a prefix must fit
// exactly one row. With the rows "help" and "version", "--ver" finds "version", while with "port"
// and "port-file" the name "port" is exact and "por" is ambiguous. On failure the reason is left
// in error_.
const OptionRow* CommandLine::findLong(const std::string& name) {
    std::vector<const OptionRow*> prefixed;
    for (const OptionRow& row : rows_) {
        if (!row.longName)
            continue;
        if (name == row.longName)
            return &row;
        if (std::strncmp(row.longName, name.c_str(), name.size()) == 0)
            prefixed.push_back(&row);
    }
    if (prefixed.size() == 1)
        return prefixed.front();
    if (prefixed.empty()) {
        error_ = arg(translate("CommandLine", "unknown option %1"), {quoted("--" + name)});
    } else {
        error_ = arg(translate("CommandLine", "option %1 is ambiguous; it may be"), {quoted("--" + name)});
        for (const OptionRow* row : prefixed)
            error_ += " " + quoted(std::string("--") + row->longName);
    }
    return nullptr;
}

// Unlike findLong this sets no error, so parse words it. A row whose shortName is 0 cannot match,
// because an argument holds no zero byte before its end.
const OptionRow* CommandLine::findShort(char name) const {
    for (const OptionRow& row : rows_)
        if (row.longName && row.shortName == name)
            return &row;
    return nullptr;
}

// A row without a handler accepts its value and does nothing with it. A handler that refuses may
// give its own reason; if it leaves that empty, the general "invalid value" text is used, with the
// option as shown to the user.
bool CommandLine::take(const OptionRow& row, const std::string& value, const std::string& shown) {
    std::string reason;
    if (row.take && !row.take(value, reason)) {
        error_ = reason.empty() ? arg(translate("CommandLine", "invalid value %1 for %2"), {quoted(value), shown}) : reason;
        return false;
    }
    return true;
}

bool CommandLine::takeValue(const OptionRow& row, const std::optional<std::string>& attached, int argc,
                            const char* const argv[], int& index, const std::string& shown) {
    // An attached value may be empty, as in "--server=", and still counts as given. Only a missing
    // one makes the next argument necessary.
    if (!attached && index + 1 >= argc) {
        error_ = arg(translate("CommandLine", "option %1 needs a value (%2)"), {shown, row.valueName});
        return false;
    }
    // Moving index moves the loop of parse too, so the value is not read again as an operand or
    // option. The next argument is taken whatever it looks like: in "-s -p" the server is "-p".
    return take(row, attached ? *attached : std::string(argv[++index]), shown);
}

bool CommandLine::parse(int argc, const char* const argv[]) {
    // Operands and error of an earlier parse are dropped, but what its handlers stored elsewhere
    // stays.
    operands_.clear();
    error_.clear();
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        // This local name hides ourtext::arg, which is why the calls below spell out the
        // namespace.
        const std::string arg = argv[i];
        // The length test makes "-" and an empty argument operands. After "--" everything is one,
        // even text that starts with a dash.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            // In "--port=80" the sign is at 6, so the name is the 4 characters from 2 on, "port",
            // and the value is what follows, "80". Only the first sign divides, so a value may
            // hold others.
            const std::size_t equals = arg.find('=');
            const std::string name =
                arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionRow* row = findLong(name);
            if (!row)
                return false;
            // Messages show the full name of the row found, even when the user typed a prefix.
            const std::string shown = quoted(std::string("--") + row->longName);
            if (!row->valueName) {
                if (equals != std::string::npos) {
                    error_ = ourtext::arg(translate("CommandLine", "option %1 takes no value"), {shown});
                    return false;
                }
                if (!take(*row, std::string(), shown))
                    return false;
                continue;
            }
            const auto attached = equals != std::string::npos
                                      ? std::optional<std::string>(arg.substr(equals + 1))
                                      : std::nullopt;
            if (!takeValue(*row, attached, argc, argv, i, shown))
                return false;
            continue;
        }
        // One or more short options; a value ends the group.
        for (std::size_t at = 1; at < arg.size(); ++at) {
            // In "-qp80", with q a flag and p taking a value, q is handled first, then p takes the
            // rest, "80". As the last letter of its group, p takes the next argument instead.
            const OptionRow* row = findShort(arg[at]);
            const std::string shown = quoted(std::string("-") + arg[at]);
            if (!row) {
                error_ = ourtext::arg(translate("CommandLine", "unknown option %1"), {shown});
                return false;
            }
            if (!row->valueName) {
                if (!take(*row, std::string(), shown))
                    return false;
                continue;
            }
            const auto attached =
                at + 1 < arg.size() ? std::optional<std::string>(arg.substr(at + 1)) : std::nullopt;
            if (!takeValue(*row, attached, argc, argv, i, shown))
                return false;
            // The rest of the argument was the value, so its characters must not be looked up as
            // options.
            break;
        }
    }
    return true;
}

std::string CommandLine::optionsHelp() const {
    std::string text;
    for (const OptionRow& row : rows_) {
        if (!row.longName) {
            // A blank line sets a heading off from the rows before it, but not at the very top.
            text += std::string(text.empty() ? "" : "\n") + translate("Options", row.help) + "\n";
            continue;
        }
        std::string line = row.shortName ? std::string("  -") + row.shortName + ", " : std::string("      ");
        line += std::string("--") + row.longName;
        if (row.valueName)
            line += std::string(" ") + row.valueName;
        // "  -s, --server HOST" is 19 characters long and gets 8 blanks to reach column 27. An
        // option part of 26 or more gets a single blank, so a longer one pushes its text to the
        // right instead of running into it.
        line +=
            line.size() + 1 < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ') : std::string(" ");
        // Continuation lines of the text line up under its first.
        for (const char c : translate("Options", row.help)) {
            line += c;
            if (c == '\n')
                line += std::string(kHelpColumn, ' ');
        }
        text += line + "\n";
    }
    return text;
}

int CommandLine::reportUsageError(const std::string& reason, std::FILE* err) const {
    const std::string hint = arg(translate("CommandLine", "Try '%1 --help'."), {program_});
    std::fprintf(err, "%s: %s\n%s\n", program_.c_str(), reason.c_str(), hint.c_str());
    return kUsageExitCode;
}

std::optional<int> parseNumber(const std::string& text, int low, int high) {
    // Signs, blanks and the empty text are refused here, which strtoll would let through. Ten
    // digits at most always fit a long long, so the range check below works on the true value and
    // the cast to int loses nothing. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high)
        return std::nullopt;
    return static_cast<int>(value);
}

// The handlers keep a reference to requests, which must therefore outlive the rows and any
// CommandLine made from them. The assignment's own value, true, is what tells take that the flag
// was accepted.
std::vector<OptionRow> standardOptionRows(StandardRequests& requests) {
    return {
        {'h', "help", nullptr, QT_TRANSLATE_NOOP("Options", "show this help and stop"),
         [&requests](const std::string&, std::string&) { return requests.help = true; }},
        {0, "version", nullptr, QT_TRANSLATE_NOOP("Options", "show the version and stop"),
         [&requests](const std::string&, std::string&) { return requests.version = true; }},
    };
}
