#pragma once
// Command-line reading shared by the programs: options given as "-x VALUE", "--name VALUE" or
// "--name=VALUE", and the connection options every program that signs on takes.
#include <optional>
#include <string>

// Walks argv from argument 1.
class OptionReader {
public:
    OptionReader(int argc, const char* const argv[]) : argc_(argc), argv_(argv) {}

    bool atEnd() const { return index_ >= argc_; }
    std::string current() const { return argv_[index_]; }
    void next() { ++index_; }
    int index() const { return index_; }
    int count() const { return argc_; }
    const char* at(int index) const { return argv_[index]; }

    // Whether the current argument is the option: "-x", "--name" or "--name=...". A null short
    // name stands for an option that has only the long form.
    bool is(const char* shortName, const char* longName) const;
    // The option's value: the text after "=", or the next argument (which is then consumed).
    // nullopt, with the reason in error, when there is none.
    std::optional<std::string> value(const char* longName, std::string& error);

private:
    int argc_;
    const char* const* argv_;
    int index_ = 1;
};

// A whole number from low to high written with digits only; nullopt otherwise.
std::optional<int> parseNumber(const std::string& text, int low, int high);

struct ConnectionOptions {
    std::optional<std::string> server;
    std::optional<int> port;
    std::optional<std::string> division;
    std::optional<int> timeLimit;
};

enum class OptionTaken { No, Yes, Failed };

// Takes the current argument when it is -s/--server, -p/--port, -d/--division or -t/--timeout,
// with its value. Failed, with the reason in error, for a missing or malformed value.
OptionTaken takeConnectionOption(OptionReader& reader, ConnectionOptions& options, std::string& error);

// The lines of the usage text that describe the connection options.
extern const char kConnectionOptionsUsage[];
