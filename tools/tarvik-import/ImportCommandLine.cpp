#include "ImportCommandLine.h"

#include <QString>

namespace {

const char kUsage[] = QT_TRANSLATE_NOOP(
    "Usage", "Usage: tarvik-import [OPTIONS] [-o OUT] FILE\n"
             "       tarvik-import --dry-run [PRESETS] FILE\n"
             "       tarvik-import --show [PRESETS] FILE\n"
             "       tarvik-import --check [--json] [OPTIONS] FILE\n"
             "Imports the records of an import file into the host, from the top, passing over the records\n"
             "already imported, and saves them with their import statuses to OUT or back to FILE. FILE '-'\n"
             "is standard input (a run then needs -o).\n"
             "\n");

const char kTail[] = QT_TRANSLATE_NOOP(
    "Usage", "Ctrl-C, SIGTERM or SIGHUP stops the run after the call under way; the records are saved.\n"
             "\n"
             "Exit status: 0 every record sent was imported, or nothing to do; 1 some records were not\n"
             "imported; 2 usage error, or no codes; 3 could not connect; 4 sign-on not completed;\n"
             "5 application context refused; 6 the run ended by a broker error (records saved); 7 the file\n"
             "cannot be read or written; 8 the save after the run failed (the journal holds the statuses);\n"
             "9 the journal cannot be written; 10 --check found records with problems; 11 another program\n"
             "has the file open; 128 + the signal number when stopped by a signal (records saved).\n");

OptionHandler setText(std::optional<std::string>& target) {
    return [&target](const std::string& value, std::string&) {
        target = value;
        return true;
    };
}

} // namespace

ImportPresets ImportOptions::presets() const {
    ImportPresets presets;
    if (!hasPresets())
        return presets;
    // Arguments are in the terminal's encoding.
    const auto text = [](const std::optional<std::string>& arg) {
        return arg ? QString::fromLocal8Bit(arg->data(), static_cast<qsizetype>(arg->size())) : QString();
    };
    presets.UsePresetValues = true;
    presets.PresetInstitution = text(institution);
    presets.PresetWaitListType = QString::number(waitListType.value_or(0));
    presets.PresetTypeModifier = text(modifier);
    return presets;
}

ImportCommandLine::ImportCommandLine() : commandLine_("tarvik-import", {}) {
    ImportOptions& o = options_;
    const auto mode = [&o](ImportOptions::Mode mode) -> OptionHandler {
        return [&o, mode](const std::string&, std::string& error) {
            if (o.mode != ImportOptions::Run && o.mode != mode) {
                error = ourtext::translate("Errors", "--dry-run, --show and --check cannot be combined");
                return false;
            }
            o.mode = mode;
            return true;
        };
    };
    const auto verbosity = [&o](ImportOptions::Verbosity verbosity) -> OptionHandler {
        return [&o, verbosity](const std::string&, std::string&) {
            o.verbosity = verbosity;
            return true;
        };
    };
    std::vector<OptionRow> rows{optionHeading(QT_TRANSLATE_NOOP("Options", "Connection options:"))};
    for (OptionRow& row : connectionOptionRows(o.connection))
        rows.push_back(std::move(row));
    const std::vector<OptionRow> own{
        optionHeading(
            "Pre-set values, written into every record after reading, as the import options dialog does:"),
        {0, "institution", "TEXT", QT_TRANSLATE_NOOP("Options", "the INSTITUTION of every record"),
         setText(o.institution)},
        {0, "type", "1-4", QT_TRANSLATE_NOOP("Options", "the TYPE of every record"),
         [&o](const std::string& value, std::string& error) {
             o.waitListType = parseNumber(value, 1, 4);
             if (!o.waitListType)
                 error = ourtext::arg(
                     ourtext::translate("Errors", "type '%1' is not a wait-list type from 1 to 4"), {value});
             return o.waitListType.has_value();
         }},
        {0, "modifier", "TEXT", QT_TRANSLATE_NOOP("Options", "the TYPE MODIFIER of every record"),
         setText(o.modifier)},
        optionHeading(QT_TRANSLATE_NOOP("Options", "Other options:")),
        {'o', "output", "OUT", QT_TRANSLATE_NOOP("Options", "save to OUT instead of back to FILE (a workbook's records go to\n"
                                       "NAME.import.csv beside it; the workbook is left as it is)"),
         [&o](const std::string& value, std::string& error) {
             o.out = value;
             if (value.empty())
                 error = ourtext::translate("Errors", "OUT must not be empty");
             return !value.empty();
         }},
        {0, "sheet", "NAME|N",
         QT_TRANSLATE_NOOP("Options", "the sheet of a workbook to read, by name or number (default 1)"),
         [&o](const std::string& value, std::string&) {
             o.sheet = value;
             return true;
         }},
        {0, "rejects", "FILE",
         QT_TRANSLATE_NOOP("Options", "after the run, write the records not imported, with their\nstatuses, to "
                                      "FILE as an import file to fix and run again"),
         [&o](const std::string& value, std::string& error) {
             o.rejects = value;
             if (value.empty())
                 error = ourtext::translate("Errors", "the rejects FILE must not be empty");
             return !value.empty();
         }},
        {0, "summary", "json",
         QT_TRANSLATE_NOOP("Options", "after the run, print the counts and the reasons of the records\nnot "
                                      "imported, with their counts, as one JSON object"),
         [&o](const std::string& value, std::string& error) {
             if (value != "json")
                 error = ourtext::arg(ourtext::translate("Errors", "summary '%1' is not a known form (json)"),
                                      {value});
             o.summaryJson = value == "json";
             return o.summaryJson;
         }},
        {0, "header", nullptr,
         QT_TRANSLATE_NOOP("Options", "the first line is a header: kept as it is, never sent (--skip 1)"),
         [&o](const std::string&, std::string&) {
             o.skipLines = 1;
             return true;
         }},
        {0, "skip", "N",
         QT_TRANSLATE_NOOP("Options", "the first N lines are kept as they are and never sent (0 to 1000)"),
         [&o](const std::string& value, std::string& error) {
             const auto lines = parseNumber(value, 0, kMaxSkipLines);
             if (!lines)
                 error = ourtext::arg(
                     ourtext::translate("Errors", "skip '%1' is not a number of lines from 0 to %2"),
                     {value, std::to_string(kMaxSkipLines)});
             o.skipLines = lines.value_or(0);
             return lines.has_value();
         }},
        {0, "connections", "K",
         QT_TRANSLATE_NOOP("Options", "import over K sessions at once (1 to 32, default 1), for a slow link"),
         [&o](const std::string& value, std::string& error) {
             const auto connections = parseNumber(value, 1, kMaxImportConnections);
             if (!connections)
                 error = ourtext::arg(
                     ourtext::translate("Errors", "connections '%1' is not a number from 1 to %2"),
                     {value, std::to_string(kMaxImportConnections)});
             o.connections = connections.value_or(1);
             return connections.has_value();
         }},
        {0, "dry-run", nullptr,
         QT_TRANSLATE_NOOP("Options", "no connection: print the records that would be sent, one a line"),
         mode(ImportOptions::DryRun)},
        {0, "show", nullptr,
         QT_TRANSLATE_NOOP("Options", "no connection: print the cells as read, one JSON array a line"),
         mode(ImportOptions::Show)},
        {0, "check", nullptr,
         QT_TRANSLATE_NOOP("Options", "check the records against the host's lists and print each cell\nthey "
                                      "show to be wrong, one a line; "
                                      "nothing is imported or saved"),
         mode(ImportOptions::Check)},
        {0, "json", nullptr,
         QT_TRANSLATE_NOOP("Options", "with --check: one JSON object a problem, and a summary object last"),
         [&o](const std::string&, std::string&) { return o.json = true; }},
        {'q', "quiet", nullptr,
         QT_TRANSLATE_NOOP("Options", "print only errors and the counts, no line or bar per record"),
         verbosity(ImportOptions::Quiet)},
        {'v', "verbose", nullptr,
         QT_TRANSLATE_NOOP("Options", "also print each step: connecting, signed on, context opened, saved"),
         verbosity(ImportOptions::Verbose)},
    };
    rows.insert(rows.end(), own.begin(), own.end());
    for (OptionRow& row : standardOptionRows(o.requests))
        rows.push_back(std::move(row));
    commandLine_ = CommandLine("tarvik-import", std::move(rows));
}

std::string ImportCommandLine::helpText() const {
    using ourtext::translate;
    return translate("Usage", kUsage) + commandLine_.optionsHelp() + "\n" +
           translate("Usage", kConnectionEnvironmentHelp) + "\n" + translate("Usage", kTail);
}

bool ImportCommandLine::parse(int argc, const char* const argv[]) {
    if (!parseToolCommandLine(commandLine_, options_.connection, argc, argv))
        return false;
    if (options_.requests.help || options_.requests.version)
        return true;
    return check();
}

bool ImportCommandLine::check() {
    const auto refuse = [this](const std::string& reason) {
        commandLine_.reportUsageError(reason);
        return false;
    };
    const std::vector<std::string>& files = commandLine_.operands();
    if (files.empty() || files.front().empty())
        return refuse(ourtext::translate("Errors", "no FILE given"));
    if (files.size() > 1)
        return refuse(ourtext::translate("Errors", "more than one FILE given"));
    options_.file = files.front();
    if (options_.out && options_.mode != ImportOptions::Run)
        return refuse(ourtext::translate(
            "Errors", "-o is for an import run; --dry-run, --show and --check write nothing"));
    if (options_.fromStandardInput() && options_.mode == ImportOptions::Run && !options_.out)
        return refuse(ourtext::translate("Errors", "a run of standard input ('-') saves to -o OUT"));
    if ((options_.rejects || options_.summaryJson) && options_.mode != ImportOptions::Run)
        return refuse(ourtext::translate("Errors", "--rejects and --summary are for an import run"));
    if (options_.json && options_.mode != ImportOptions::Check)
        return refuse(ourtext::translate("Errors", "--json is for --check"));
    return true;
}
