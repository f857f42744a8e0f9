#pragma once
// The command line of tarvik-import: connection options, pre-set values, the output file and
// the import file.
#include "ImportPresets.h"
#include "ToolOptions.h"

#include <optional>
#include <string>

struct ImportOptions {
    enum Mode { Run, DryRun, Show, Check };
    Mode mode = Run;
    ConnectionOptions connection;
    std::optional<std::string> institution;
    std::optional<int> waitListType;
    std::optional<std::string> modifier;
    std::optional<std::string> out;
    std::string file;
    int connections = 1; // sessions at once
    std::string sheet;   // of a workbook: a name or a number from 1; empty for the first
    std::optional<std::string> rejects; // the records not imported are written there after a run
    bool summaryJson = false;           // the counts and reasons as one JSON object on standard output
    bool help = false;
    bool version = false;

    bool hasPresets() const { return institution || waitListType || modifier; }
    // With pre-set options, the values as the options dialog hands them over after "Continue"
    // with its box checked; without, none to be used.
    ImportPresets presets() const;
    // Where the records are saved: OUT, else FILE.
    std::string savePath() const { return out.value_or(file); }
};

// Parses argv (bytes as given). On a usage error returns nullopt with the reason in error.
std::optional<ImportOptions> ParseImportCommandLine(int argc, const char* const argv[], std::string& error);

inline constexpr int kMaxImportConnections = 32;

extern const char kImportUsageText[];
