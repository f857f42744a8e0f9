/*
 * Turns the arguments into an ImportOptions in two stages. A loop takes each argument as a
 * connection option, an option of this tool or the FILE, and fails at once on a bad value; the
 * checks that weigh one option against another come after the loop, so the order in which the user
 * gives them does not matter. The pre-set values stay as the terminal's bytes until presets()
 * decodes them for the import.
 */
#include "ImportCommandLine.h"

#include <QString>

// This is a printf-style format whose one %s takes the text of the connection options, so a
// percent sign added anywhere else must be doubled. The exit statuses are written out by hand and
// have to be kept in step with ImportExitCode.
const char kImportUsageText[] =
    "Usage: tarvik-import [OPTIONS] [-o OUT] FILE\n"
    "       tarvik-import --dry-run [PRESETS] FILE\n"
    "       tarvik-import --show [PRESETS] FILE\n"
    "       tarvik-import --check [OPTIONS] FILE\n"
    "Imports the records of an import file into the host, from the top, passing over the records\n"
    "already imported, and saves them with their import statuses to OUT or back to FILE.\n"
    "\n"
    "Connection options:\n"
    "%s"
    "\n"
    "Pre-set values, written into every record after reading, as the import options dialog does:\n"
    "      --institution TEXT the INSTITUTION of every record\n"
    "      --type 1-4         the TYPE of every record\n"
    "      --modifier TEXT    the TYPE MODIFIER of every record\n"
    "\n"
    "Other options:\n"
    "  -o, --output OUT       save to OUT instead of back to FILE (a workbook's records go to\n"
    "                         NAME.import.csv beside it; the workbook is left as it is)\n"
    "      --sheet NAME|N     the sheet of a workbook to read, by name or number (default 1)\n"
    "      --rejects FILE     after the run, write the records not imported, with their\n"
    "                         statuses, to FILE as an import file to fix and run again\n"
    "      --summary json     after the run, print the counts and the reasons of the records\n"
    "                         not imported, with their counts, as one JSON object\n"
    "      --connections K    import over K sessions at once (1 to 32, default 1), for a slow link\n"
    "      --dry-run          no connection: print the records that would be sent, one a line\n"
    "      --show             no connection: print the cells as read, one JSON array a line\n"
    "      --check            check the records against the host's lists and print each cell\n"
    "                         they show to be wrong, one a line; nothing is imported or saved\n"
    "      --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "The access and verify codes come from TARVIK_ACCESS_CODE and TARVIK_VERIFY_CODE, or are\n"
    "asked on the terminal. Ctrl-C or SIGTERM stops the run after the call under way; the records\n"
    "are saved.\n"
    "\n"
    "Exit status: 0 every record sent was imported, or nothing to do; 1 some records were not\n"
    "imported; 2 usage error; 3 could not connect; 4 sign-on not completed; 5 application context\n"
    "refused; 6 the run ended by a broker error (records saved); 7 the file cannot be read or\n"
    "written; 8 the save after the run failed (the journal holds the statuses); 9 the journal\n"
    "cannot be written; 10 --check found records with problems; 11 another program has the\n"
    "file open; 128 + the signal number when stopped by a signal (records saved).\n";

// One pre-set option is enough to turn all three values on, and those not given are handed over as
// blanks. With --institution ABC alone the type becomes "0", which --type itself cannot give as it
// takes 1 to 4, and the modifier is a null string.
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

// Returns at the first error, so error holds the reason for that one alone. An error is reported
// even when --help came before it, since the help flag is only looked at once the loop has ended.
std::optional<ImportOptions> ParseImportCommandLine(int argc, const char* const argv[], std::string& error) {
    ImportOptions options;
    OptionReader reader(argc, argv);
    bool optionsEnd = false;
    std::optional<std::string> file;
    // Run is both the default and the sign that no mode was chosen yet. Giving the same mode twice
    // passes, as in --show --show, while --show --check fails on the second.
    const auto setMode = [&](ImportOptions::Mode mode) {
        if (options.mode != ImportOptions::Run && options.mode != mode) {
            error = "--dry-run, --show and --check cannot be combined";
            return false;
        }
        options.mode = mode;
        return true;
    };
    for (; !reader.atEnd(); reader.next()) {
        const std::string arg = reader.current();
        // A lone "-" and an empty argument are too short to be options and are taken as FILE; the
        // empty one is then refused after the loop.
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            // Everything after "--" is a FILE, which lets a name that starts with a dash be given:
            // -- -list.csv.
            if (arg == "--") {
                optionsEnd = true;
                continue;
            }
            // The connection options get the first look at each argument. The break for No leaves
            // only the switch, and the argument goes on to the options below.
            switch (takeConnectionOption(reader, options.connection, error)) {
            case OptionTaken::Yes:
                continue;
            case OptionTaken::Failed:
                return std::nullopt;
            case OptionTaken::No:
                break;
            }
            // Set by the options that keep their text as given, so that one check after the chain
            // finds a missing value for all of them. The others check a local value themselves,
            // because they convert it or store it in a field that cannot be empty of a value.
            std::optional<std::string>* text = nullptr;
            if (arg == "--help") {
                options.help = true;
            } else if (arg == "--version") {
                options.version = true;
            } else if (arg == "--dry-run") {
                if (!setMode(ImportOptions::DryRun))
                    return std::nullopt;
            } else if (arg == "--show") {
                if (!setMode(ImportOptions::Show))
                    return std::nullopt;
            } else if (arg == "--check") {
                if (!setMode(ImportOptions::Check))
                    return std::nullopt;
            } else if (reader.is(nullptr, "--institution")) {
                text = &options.institution;
                options.institution = reader.value("--institution", error);
            } else if (reader.is(nullptr, "--modifier")) {
                text = &options.modifier;
                options.modifier = reader.value("--modifier", error);
            } else if (reader.is("-o", "--output")) {
                text = &options.out;
                options.out = reader.value("--output", error);
            } else if (reader.is(nullptr, "--sheet")) {
                const auto value = reader.value("--sheet", error);
                if (!value)
                    return std::nullopt;
                // Whether this is a name or a number is not decided here. An empty value is the
                // same as leaving the option out: the first sheet.
                options.sheet = *value;
            } else if (reader.is(nullptr, "--rejects")) {
                text = &options.rejects;
                options.rejects = reader.value("--rejects", error);
            } else if (reader.is(nullptr, "--summary")) {
                const auto value = reader.value("--summary", error);
                if (!value)
                    return std::nullopt;
                if (*value != "json") {
                    error = "summary '" + *value + "' is not a known form (json)";
                    return std::nullopt;
                }
                options.summaryJson = true;
            } else if (reader.is(nullptr, "--connections")) {
                const auto value = reader.value("--connections", error);
                if (!value)
                    return std::nullopt;
                // A count of 1 makes the import job run in its own thread with a single broker; a
                // higher one takes the path with several sessions.
                const auto connections = parseNumber(*value, 1, kMaxImportConnections);
                if (!connections) {
                    error = "connections '" + *value + "' is not a number from 1 to " +
                            std::to_string(kMaxImportConnections);
                    return std::nullopt;
                }
                options.connections = *connections;
            } else if (reader.is(nullptr, "--type")) {
                const auto value = reader.value("--type", error);
                if (!value)
                    return std::nullopt;
                // The result goes straight into the option, which is left without a value when the
                // text is no number from 1 to 4; the text itself is still at hand for the message.
                options.waitListType = parseNumber(*value, 1, 4);
                if (!options.waitListType) {
                    error = "type '" + *value + "' is not a wait-list type from 1 to 4";
                    return std::nullopt;
                }
            } else {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            // Only a missing value ends the parse here. An empty one, as in --modifier "", is a
            // value and passes; for OUT and the rejects file it is refused after the loop.
            if (text && !*text)
                return std::nullopt;
            continue;
        }
        if (file) {
            error = "more than one FILE given";
            return std::nullopt;
        }
        file = arg;
    }
    // Comes before the FILE check so that --help and --version work alone. The options returned
    // here have an empty file, so a caller has to look at these two flags first.
    if (options.help || options.version)
        return options;
    if (!file || file->empty()) {
        error = "no FILE given";
        return std::nullopt;
    }
    // Tested against the final mode, so -o OUT --check and --check -o OUT are both refused.
    if (options.out && options.mode != ImportOptions::Run) {
        error = "-o is for an import run; --dry-run, --show and --check write nothing";
        return std::nullopt;
    }
    if ((options.rejects || options.summaryJson) && options.mode != ImportOptions::Run) {
        error = "--rejects and --summary are for an import run";
        return std::nullopt;
    }
    // An empty name would still count as given: the import job would check and write the path ""
    // instead of seeing that no rejects file was asked for.
    if (options.rejects && options.rejects->empty()) {
        error = "the rejects FILE must not be empty";
        return std::nullopt;
    }
    // savePath() falls back to FILE only when out has no value, so an empty OUT would be used as
    // the path to save to.
    if (options.out && options.out->empty()) {
        error = "OUT must not be empty";
        return std::nullopt;
    }
    options.file = *file;
    return options;
}
