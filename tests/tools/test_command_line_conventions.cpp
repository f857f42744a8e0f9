// The command-line conventions every program keeps (getopt_long's, as psql, curl and sqlite3
// keep them): one table of cases, each run against the built program without a host. A program
// that needs a display is run without one: help, version and usage errors must not need it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

struct ConventionCase {
    const char* name;
    const char* program; // path of the built program
    std::vector<std::string> args;
    std::vector<std::string> environment; // NAME=VALUE on top of a bare environment
    std::string input;                    // standard input
    int exitCode;
    std::string out; // standard output begins with this ("" = must be empty)
    std::string err; // standard error is exactly this, when given; else must be empty
};

void PrintTo(const ConventionCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr const char* kImport = TARVIK_IMPORT_PROGRAM;
constexpr const char* kRpc = TARVIK_RPC_PROGRAM;
constexpr const char* kHost = TARVIK_HOST_PROGRAM;
constexpr const char* kProxy = TARVIK_AUTHPROXY_PROGRAM;
constexpr const char* kTool = TARVIK_APP_PROGRAM;

std::string usageError(const std::string& program, const std::string& reason) {
    return program + ": " + reason + "\nTry '" + program + " --help'.\n";
}

class CommandLineConventions : public ::testing::TestWithParam<ConventionCase> {};

TEST_P(CommandLineConventions, ExitStatusAndOutput) {
    const ConventionCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No display, no Qt platform chosen, no codes, settings and state in a folder of the test's.
    QProcessEnvironment env;
    env.insert("PATH", qEnvironmentVariable("PATH"));
    env.insert("LC_ALL", "C.UTF-8");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CONFIG_DIRS", dir.filePath("machine"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));
    for (const std::string& variable : c.environment) {
        const std::size_t at = variable.find('=');
        env.insert(QString::fromStdString(variable.substr(0, at)),
                   QString::fromStdString(variable.substr(at + 1)));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(dir.path());
    QStringList arguments;
    for (const std::string& arg : c.args)
        arguments << QString::fromStdString(arg);
    process.start(QString::fromLatin1(c.program), arguments);
    process.write(c.input.data(), static_cast<qint64>(c.input.size()));
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(20000)) << c.program;
    const std::string out = process.readAllStandardOutput().toStdString();
    const std::string err = process.readAllStandardError().toStdString();
    ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << err;
    EXPECT_EQ(process.exitCode(), c.exitCode) << err;
    if (c.out.empty())
        EXPECT_EQ(out, "");
    else
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
    EXPECT_EQ(err, c.err);
}

const std::string kVersion = " " TARVIK_VERSION "\n";

INSTANTIATE_TEST_SUITE_P(
    Programs, CommandLineConventions,
    ::testing::Values(
        // -h and --help, and a prefix of --help: the help on standard output, exit 0.
        ConventionCase{"ImportShortHelp", kImport, {"-h"}, {}, "", 0, "Usage: tarvik-import ", ""},
        ConventionCase{"RpcShortHelp", kRpc, {"-h"}, {}, "", 0, "Usage: tarvik-rpc ", ""},
        ConventionCase{"HostShortHelp", kHost, {"-h"}, {}, "", 0, "Usage: tarvik-host ", ""},
        ConventionCase{"ProxyShortHelp", kProxy, {"-h"}, {}, "", 0, "Usage: tarvik-authproxy ", ""},
        ConventionCase{"ToolHelpWithoutDisplay", kTool, {"--help"}, {}, "", 0, "Usage: tarvik ", ""},
        ConventionCase{"ToolShortHelpWithoutDisplay", kTool, {"-h"}, {}, "", 0, "Usage: tarvik ", ""},
        ConventionCase{"PrefixOfHelp", kImport, {"--hel"}, {}, "", 0, "Usage: tarvik-import ", ""},
        // --version: "PROGRAM VERSION", exit 0; the tool's without a display.
        ConventionCase{"ImportVersion", kImport, {"--version"}, {}, "", 0, "tarvik-import" + kVersion, ""},
        ConventionCase{"RpcVersion", kRpc, {"--version"}, {}, "", 0, "tarvik-rpc" + kVersion, ""},
        ConventionCase{"HostVersion", kHost, {"--version"}, {}, "", 0, "tarvik-host" + kVersion, ""},
        ConventionCase{"ProxyVersion", kProxy, {"--version"}, {}, "", 0, "tarvik-authproxy" + kVersion, ""},
        ConventionCase{"ToolVersionWithoutDisplay", kTool, {"--version"}, {}, "", 0, "tarvik" + kVersion, ""},
        // An unknown option: one line and the hint, exit 2, in all five.
        ConventionCase{"ImportUnknownOption",
                       kImport,
                       {"--frob", "x.csv"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "unknown option '--frob'")},
        ConventionCase{"RpcUnknownOption",
                       kRpc,
                       {"--frob", "X"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-rpc", "unknown option '--frob'")},
        ConventionCase{"HostUnknownOption",
                       kHost,
                       {"--frob"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-host", "unknown option '--frob'")},
        ConventionCase{"ProxyUnknownOption",
                       kProxy,
                       {"--frob"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-authproxy", "unknown option '--frob'")},
        ConventionCase{"ToolUnknownOptionWithoutDisplay",
                       kTool,
                       {"--frob"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik", "unknown option '--frob'")},
        ConventionCase{"UnknownShortOption",
                       kImport,
                       {"-x", "x.csv"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "unknown option '-x'")},
        // A missing value, long and short.
        ConventionCase{"MissingLongValue",
                       kHost,
                       {"--port"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-host", "option '--port' needs a value (N)")},
        ConventionCase{"MissingShortValue",
                       kImport,
                       {"x.csv", "-p"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "option '-p' needs a value (N)")},
        // The value attached to a short option, after "=", or in the next argument.
        ConventionCase{"AttachedShortValue",
                       kRpc,
                       {"-p99999", "X"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-rpc", "port '99999' is not a number from 1 to 65535")},
        ConventionCase{"LongValueAfterEquals",
                       kRpc,
                       {"--port=0", "X"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-rpc", "port '0' is not a number from 1 to 65535")},
        ConventionCase{"PrefixWithValue",
                       kImport,
                       {"--conn", "40", "x.csv"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "connections '40' is not a number from 1 to 32")},
        ConventionCase{
            "AmbiguousPrefixOfHelp",
            kImport,
            {"--he"},
            {},
            "",
            2,
            "",
            usageError("tarvik-import", "option '--he' is ambiguous; it may be '--header' '--help'")},
        ConventionCase{
            "AmbiguousPrefix",
            kRpc,
            {"--c", "X"},
            {},
            "",
            2,
            "",
            usageError("tarvik-rpc", "option '--c' is ambiguous; it may be '--context' '--credentials'")},
        ConventionCase{"FlagWithValue",
                       kHost,
                       {"--quiet=yes"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-host", "option '--quiet' takes no value")},
        // Bundled flags are read one by one: -qv is -q -v, after which FILE is missing.
        ConventionCase{
            "BundledFlags", kImport, {"-qv"}, {}, "", 2, "", usageError("tarvik-import", "no FILE given")},
        // "--" ends the options: what follows is FILE, even with a dash.
        ConventionCase{"DoubleDashEndsOptions",
                       kImport,
                       {"--show", "--", "--help"},
                       {},
                       "",
                       7,
                       "",
                       "tarvik-import: Failed opening file --help: No such file or directory\n"},
        // Options after the operands are options too (an option for the host is not sent as a
        // parameter).
        ConventionCase{"OptionAfterOperands",
                       kRpc,
                       {"X", "lit:1", "--frob"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-rpc", "unknown option '--frob'")},
        // "-" is standard input.
        ConventionCase{"DashIsStandardInput",
                       kImport,
                       {"--show", "-"},
                       {},
                       "A,,B,1\n",
                       0,
                       "[\"A\",\"\",\"B\",\"1\",\"\",\"\"",
                       ""},
        ConventionCase{"DashRunNeedsOutput",
                       kImport,
                       {"-"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "a run of standard input ('-') saves to -o OUT")},
        // A header line is kept out of the records.
        ConventionCase{"HeaderIsNoRecord",
                       kImport,
                       {"--show", "--header", "-"},
                       {},
                       "NAME,X\nA,,B,1\n",
                       0,
                       "[\"A\",\"\",\"B\",\"1\",\"\",\"\"]\n",
                       ""},
        // The server and port from the environment are checked as the options are.
        ConventionCase{"PortFromTheEnvironment",
                       kRpc,
                       {"X"},
                       {"TARVIK_PORT=http"},
                       "",
                       2,
                       "",
                       usageError("tarvik-rpc", "TARVIK_PORT: port 'http' is not a number from 1 to 65535")},
        ConventionCase{"JsonOnlyForCheck",
                       kImport,
                       {"--json", "x.csv"},
                       {},
                       "",
                       2,
                       "",
                       usageError("tarvik-import", "--json is for --check")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
