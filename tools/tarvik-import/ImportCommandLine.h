#pragma once
// The command line of tarvik-import: connection options, pre-set values, the output file and
// the import file.
#include "ImportPresets.h"
#include "ToolOptions.h"

#include <optional>
#include <string>

struct ImportOptions {
    enum Mode { Run, DryRun, Show, Check };
    enum Verbosity { Quiet, Normal, Verbose };
    Mode mode = Run;
    ConnectionOptions connection;
    std::optional<std::string> institution;
    std::optional<int> waitListType;
    std::optional<std::string> modifier;
    std::optional<std::string> out;
    std::string file;    // "-" is standard input
    int connections = 1; // sessions at once
    std::string sheet;   // of a workbook: a name or a number from 1; empty for the first
    std::optional<std::string> rejects; // the records not imported are written there after a run
    bool summaryJson = false;           // the counts and reasons as one JSON object on standard output
    int skipLines = 0;   // lines at the top (a header) that are neither sent nor changed
    bool json = false;   // --check prints one JSON object a problem
    Verbosity verbosity = Normal;
    StandardRequests requests;

    bool hasPresets() const { return institution || waitListType || modifier; }
    bool fromStandardInput() const { return file == "-"; }
    // With pre-set options, the values as the options dialog hands them over after "Continue"
    // with its box checked; without, none to be used.
    ImportPresets presets() const;
    // Where the records are saved: OUT, else FILE.
    std::string savePath() const { return out.value_or(file); }
};

inline constexpr int kMaxImportConnections = 32;
inline constexpr int kMaxSkipLines = 1000;

// Parses argv (bytes as given) into options. On a usage error returns false with the line
// printed by commandLine.reportUsageError() in commandLine.error().
class ImportCommandLine {
public:
    ImportCommandLine();
    // The rows hold references to the options.
    ImportCommandLine(const ImportCommandLine&) = delete;
    ImportCommandLine& operator=(const ImportCommandLine&) = delete;
    bool parse(int argc, const char* const argv[]);
    const ImportOptions& options() const { return options_; }
    ImportOptions& options() { return options_; }
    const CommandLine& commandLine() const { return commandLine_; }
    std::string helpText() const;

private:
    bool check();

    ImportOptions options_;
    CommandLine commandLine_;
};
