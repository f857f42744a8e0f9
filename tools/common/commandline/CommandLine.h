#pragma once
// The one command-line parser of the Tarvik programs, with getopt_long's conventions: "-x",
// "-xVALUE", "-x VALUE" and bundled flags ("-qv"); "--name", "--name=VALUE", "--name VALUE" and
// any unambiguous prefix of a long name; "--" ends the options and "-" alone is an operand.
// Options and operands may come in any order. A program lists its options once, as rows of a
// table; the same rows give its --help text, so help and parser cannot disagree.
//
// Usage errors are one line, "PROGRAM: REASON", followed by "Try 'PROGRAM --help'.", and exit
// status 2 in every program.
#include "LocalText.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Takes an option's value (empty for a flag); false with the reason in error refuses it.
using OptionHandler = std::function<bool(const std::string& value, std::string& error)>;

struct OptionRow {
    char shortName;        // 0: only the long form
    const char* longName;  // without the dashes
    const char* valueName; // nullptr for a flag; else the value's name in the help ("FILE")
    const char* help;      // one line; "\n" continues it on the next help line. Marked
                           // QT_TRANSLATE_NOOP("Options", ...): the help shows it translated.
    OptionHandler take;
};

// A heading line in the help between groups of rows: a row with no long name and this text
// (marked QT_TRANSLATE_NOOP("Options", ...) too).
OptionRow optionHeading(const char* heading);

inline constexpr int kUsageExitCode = 2;

class CommandLine {
public:
    CommandLine(std::string program, std::vector<OptionRow> rows);

    // Reads argv from argument 1. False with the reason in error() for an unknown, ambiguous or
    // malformed option, a missing value, or a value its handler refused. Operands are collected
    // in order.
    bool parse(int argc, const char* const argv[]);
    const std::vector<std::string>& operands() const { return operands_; }
    const std::string& error() const { return error_; }

    // The option lines of the help: "  -s, --server HOST      text".
    std::string optionsHelp() const;
    // The usage error's two lines on stderr; returns kUsageExitCode.
    int reportUsageError(const std::string& reason, std::FILE* err = stderr) const;
    int reportUsageError(std::FILE* err = stderr) const { return reportUsageError(error_, err); }

    const std::string& program() const { return program_; }

private:
    const OptionRow* findLong(const std::string& name);
    const OptionRow* findShort(char name) const;
    bool take(const OptionRow& row, const std::string& value, const std::string& shown);
    // The value given in the option's own argument (attached), else the next argument at index.
    bool takeValue(const OptionRow& row, const std::optional<std::string>& attached, int argc,
                   const char* const argv[], int& index, const std::string& shown);

    std::string program_;
    std::vector<OptionRow> rows_;
    std::vector<std::string> operands_;
    std::string error_;
};

// A whole number from low to high written with digits only; nullopt otherwise.
std::optional<int> parseNumber(const std::string& text, int low, int high);

// What --help and --version ask, for programs that answer them before anything else.
struct StandardRequests {
    bool help = false;
    bool version = false;
};
// The rows of -h/--help and --version, which set the flags of requests.
std::vector<OptionRow> standardOptionRows(StandardRequests& requests);
