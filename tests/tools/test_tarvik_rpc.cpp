// tarvik-rpc end to end: the built program against the scripted host on loopback, with its
// settings in a temporary directory.
#include "test_broker_support.h"
#include "test_terminal_run.h"

#include "SettingsRegistry.h"
#include "WireProtocol.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace brokertest {
namespace {

// exitCode starts at -1, which no test expects, so a run that never finished cannot pass for a
// successful one.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// googletest builds a new fixture for each test, so the settings directory, the host's scripted
// replies and its recorded calls start afresh every time. A test scripts the host first, then
// calls run(), then inspects the output and what the host recorded.
class TarvikRpcTest : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so no test runs without its
    // directory. TEST ECHO answers with the number of parameters it received, which lets a test
    // check the count from the program's own output: four parameters give "params=4", then "done".
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        host.setHandler("TEST ECHO", [](const HostCall& call) {
            return HostReply::lines({"params=" + std::to_string(call.params.size()), "done"});
        });
    }

    // The port is read from the running host at the time of the call, so no test relies on a fixed
    // number.
    std::vector<std::string> hostArgs() const {
        return {"-s", "127.0.0.1", "-p", std::to_string(host.server.port())};
    }

    // Runs the program to its end and collects its exit code and both output streams. The call
    // blocks without running this thread's event loop, so the host has to answer independently of
    // it. Pass withCodes as false to start the program with neither code in its environment;
    // verifyCode then has no effect.
    RunResult run(const std::vector<std::string>& args, bool withCodes = true,
                  const std::string& verifyCode = kVerifyCode) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child inherits the caller's environment, so codes set in the developer's shell are
        // removed first. Otherwise the case without codes could sign on with them.
        env.remove("TARVIK_ACCESS_CODE");
        env.remove("TARVIK_VERIFY_CODE");
        if (withCodes) {
            env.insert("TARVIK_ACCESS_CODE", QString::fromStdString(kAccessCode));
            env.insert("TARVIK_VERIFY_CODE", QString::fromStdString(verifyCode));
        }
        // User settings follow XDG_CONFIG_HOME, machine settings the first XDG_CONFIG_DIRS entry.
        env.insert("XDG_CONFIG_HOME", settings.filePath("user"));
        env.insert("XDG_CONFIG_DIRS", settings.filePath("machine"));
        QProcess process;
        process.setProcessEnvironment(env);
        // With a file set, the output bypasses the pipe and result.out stays empty.
        if (!outputFile.isEmpty())
            process.setStandardOutputFile(outputFile);
        QStringList arguments;
        for (const std::string& arg : args)
            arguments << QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size()));
        process.start(QStringLiteral(TARVIK_RPC_PROGRAM), arguments);
        // Standard input is a pipe that is closed at once, so a program that reads it sees end of
        // file instead of waiting for the time limit.
        process.closeWriteChannel();
        RunResult result;
        // After 20 seconds the process is killed, and the second wait lets it end before the
        // QProcess is destroyed. ADD_FAILURE is used because the fatal assertions cannot be used
        // in a function that returns a value.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tarvik-rpc did not finish";
            return result;
        }
        result.exitCode = process.exitCode();
        result.out = process.readAllStandardOutput().toStdString();
        result.err = process.readAllStandardError().toStdString();
        // Checked here so that each finished run, whatever its test is about, also shows that
        // neither standard code reached either stream.
        EXPECT_EQ((result.out + result.err).find(kAccessCode), std::string::npos) << "access code printed";
        EXPECT_EQ((result.out + result.err).find(kVerifyCode), std::string::npos) << "verify code printed";
        return result;
    }

    // Returns the full path, ready to be used as an argument. The QFile closes when it goes out of
    // scope, so the content is flushed before the program is started to read it.
    std::string writeFile(const char* name, const std::string& content) {
        const QString path = settings.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path.toStdString();
    }

    QTemporaryDir settings;
    ScriptedHost host;
    QString outputFile; // where standard output goes instead of the test, when set
};

// Lets a test append its own arguments to hostArgs(). The right-hand side must be spelled out as a
// std::vector<std::string>, because a bare braced list cannot be an operand of +.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TarvikRpcTest, SignsOnOpensTheContextAndSendsEveryKindOfParameter) {
    // The three entries cover a plain value, an empty value and a value that holds a tab itself.
    // Only the first tab separates, so the last line gives the key "x y" and the value "v\tw".
    const std::string list = writeFile("entries.txt", "1\tA\n2\t\nx y\tv\tw\n");
    // Drops what was recorded earlier, so the search at the end sees only bytes from this run.
    host.server.clearRawRequests();

    const RunResult result = run(hostArgs() + std::vector<std::string>{"-c", kContext, "TEST ECHO", "lit:ABC",
                                                                       "ref:XYZ", "list:" + list, "plain"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "params=4\ndone\n");
    EXPECT_EQ(result.err, "");
    const auto contexts = host.callsOf("KQM CREATE CONTEXT");
    ASSERT_EQ(contexts.size(), 2u); // the connect's empty context, then ours
    // The context travels encrypted, so it is decrypted before the comparison.
    EXPECT_EQ(decrypt(contexts[1].params.at(0).value), kContext);

    // The same call built directly with the client's own types. The "lit:", "ref:" and "list:"
    // prefixes must be gone from the values, and "plain", which has none, is expected as a
    // literal.
    TParams expected;
    expected[0].ParamType = ptLiteral;
    expected[0].Value = "ABC";
    expected[1].ParamType = ptReference;
    expected[1].Value = "XYZ";
    expected[2].ParamType = ptList;
    expected[2].Mult.set("1", "A");
    expected[2].Mult.set("2", "");
    expected[2].Mult.set("x y", "v\tw");
    expected[3].ParamType = ptLiteral;
    expected[3].Value = "plain";
    const std::string request = kMessagePrefix + BuildRequest("TEST ECHO", "0", expected);
    const auto raw = host.server.rawRequests();
    EXPECT_NE(std::find(raw.begin(), raw.end(), request), raw.end()) << "the call's bytes were not received";
}

// Without --raw, both "\r\n" and a lone "\r" end a line, and each line is printed with "\n",
// including the last. The three pieces a, b and c\xE9 therefore come out as three lines, while the
// byte 0xE9 passes through unchanged in both modes.
TEST_F(TarvikRpcTest, RawPrintsTheReplyTextAsReceived) {
    host.setReply("TEST TEXT", HostReply::value("a\r\nb\rc\xE9"));
    const RunResult raw = run(hostArgs() + std::vector<std::string>{"--raw", "TEST TEXT"});
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out, "a\r\nb\rc\xE9");
    const RunResult lines = run(hostArgs() + std::vector<std::string>{"TEST TEXT"});
    EXPECT_EQ(lines.out, "a\nb\nc\xE9\n");
}

// Writing to /dev/full fails with "no space left on device", so the call itself succeeds and only
// the output is lost. The exit code is the same 6 as for a call the host refuses.
TEST_F(TarvikRpcTest, AReplyThatCannotBeWrittenIsAFailedCall) {
    host.setReply("TEST TEXT", HostReply::value("a reply"));
    outputFile = QStringLiteral("/dev/full");
    const RunResult result = run(hostArgs() + std::vector<std::string>{"TEST TEXT"});
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_EQ(result.err.rfind("tarvik-rpc: cannot write the standard output: ", 0), 0u) << result.err;
}

TEST_F(TarvikRpcTest, DivisionOptionSelectsOneOfSeveral) {
    // The value given to -d is matched against the third "^" piece, so 600 selects East Clinic.
    // With several divisions and no -d, the sign-on fails with exit code 4.
    host.setLines("ZNS DIVISION GET", {"2", "^Main Clinic^500^1", "^East Clinic^600^0"});
    const RunResult chosen = run(hostArgs() + std::vector<std::string>{"-d", "600", "TEST ECHO"});
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
    const auto sets = host.callsOf("ZNS DIVISION SET");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].params.at(0).value, "600");

    const RunResult none = run(hostArgs() + std::vector<std::string>{"TEST ECHO"});
    EXPECT_EQ(none.exitCode, 4);
    EXPECT_NE(none.err.find("No Division Selected"), std::string::npos) << none.err;
}

TEST_F(TarvikRpcTest, ServerAndPortDefaultToTheMachineSettings) {
    // This file lies in the directory that run() passes as XDG_CONFIG_DIRS, so the program finds
    // the host without -s or -p. The values must be on disk before run() starts the program.
    SettingsRegistry machine(settings.filePath("machine/Torvo.ini"), settings.filePath("unused.ini"));
    machine.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "Server", "127.0.0.1");
    machine.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "ListenerPort",
                        std::to_string(host.server.port()));
    const RunResult result = run({"TEST ECHO"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "params=0\ndone\n");
}

TEST_F(TarvikRpcTest, BrokerDefaultsAreStoredUnderTheGivenSettingsDirectory) {
    run(hostArgs() + std::vector<std::string>{"TEST ECHO"});
    bool found = false;
    // Searches all files below the directory, so the test depends on the stored key and not on a
    // file name.
    for (QDirIterator it(settings.filePath("machine"), QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains("BROKERSERVER"))
            found = true;
    }
    EXPECT_TRUE(found);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct FailureCase {
    const char* name;
    std::vector<std::string> args; // "PORT" and "CLOSED" stand for the host's and a closed port
    bool withCodes;
    std::string verifyCode;
    int exitCode;
    std::string message; // part of standard error
};

// googletest finds this overload by argument type and uses it to show the parameter; without it, a
// failure would print the struct's raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TarvikRpcFailureTest : public TarvikRpcTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TarvikRpcFailureTest, ExitCodeAndMessage) {
    const FailureCase& c = GetParam();
    std::vector<std::string> args;
    // The ports are filled in here because the table is built before any fixture, and so any host,
    // exists. Only an argument that is exactly "PORT" or "CLOSED" is replaced.
    for (const std::string& arg : c.args)
        args.push_back(arg == "PORT"     ? std::to_string(host.server.port())
                       : arg == "CLOSED" ? std::to_string(closedPort())
                                         : arg);
    const RunResult result = run(args, c.withCodes, c.verifyCode);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // A failed run must leave standard output empty, so a script reading it never takes an error
    // for a reply.
    EXPECT_EQ(result.out, "");
}

// The cases follow the stages of a run: 2 for arguments or codes that cannot be used, 3 for no
// connection, 4 for a failed sign-on, 5 for a refused context and 6 for a failed call. The timeout
// case uses 2147483648, one above the largest accepted value.
INSTANTIATE_TEST_SUITE_P(
    Failures, TarvikRpcFailureTest,
    ::testing::Values(
        FailureCase{"NoProcedure", {"-s", "127.0.0.1"}, true, kVerifyCode, 2, "no PROCEDURE given"},
        FailureCase{"UnknownOption",
                    {"--frobnicate", "TEST ECHO"},
                    true,
                    kVerifyCode,
                    2,
                    "tarvik-rpc: unknown option '--frobnicate'\nTry 'tarvik-rpc --help'.\n"},
        FailureCase{
            "BadPort", {"-p", "99999", "TEST ECHO"}, true, kVerifyCode, 2, "is not a number from 1 to 65535"},
        FailureCase{"TimeoutBeyondTheBroker",
                    {"-t", "2147483648", "TEST ECHO"},
                    true,
                    kVerifyCode,
                    2,
                    "timeout '2147483648' is not a number of seconds from 1 to 2147483647"},
        FailureCase{"MissingListFile",
                    {"TEST ECHO", "list:/nonexistent/entries"},
                    true,
                    kVerifyCode,
                    2,
                    "cannot read list file"},
        FailureCase{"NoCodesAndNoTerminal",
                    {"-s", "127.0.0.1", "-p", "PORT", "TEST ECHO"},
                    false,
                    kVerifyCode,
                    2,
                    "TARVIK_ACCESS_CODE"},
        FailureCase{"NoHost",
                    {"-s", "127.0.0.1", "-p", "CLOSED", "TEST ECHO"},
                    true,
                    kVerifyCode,
                    3,
                    "WSAECONNREFUSED"},
        FailureCase{"WrongCodes",
                    {"-s", "127.0.0.1", "-p", "PORT", "TEST ECHO"},
                    true,
                    "WRONG1!",
                    4,
                    "tarvik-rpc: sign-on to 127.0.0.1:"},
        FailureCase{"ContextRefused",
                    {"-s", "127.0.0.1", "-p", "PORT", "-c", "OTHER APP", "TEST ECHO"},
                    true,
                    kVerifyCode,
                    5,
                    "refused the application context 'OTHER APP'"},
        FailureCase{"CallRefused",
                    {"-s", "127.0.0.1", "-p", "PORT", "NO SUCH PROC"},
                    true,
                    kVerifyCode,
                    6,
                    "Remote procedure 'NO SUCH PROC' is not registered."}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs tarvik-rpc with its output on a terminal: what the terminal receives, and the exit code.
RunResult runOnTerminal(const std::vector<std::string>& args, const QTemporaryDir& settings) {
    // The leading :: picks the global helper instead of this function. err stays empty, because
    // error messages arrive in the terminal's output too.
    const TerminalRun run =
        ::runOnTerminal(TARVIK_RPC_PROGRAM, args,
                        {"TARVIK_ACCESS_CODE=" + kAccessCode, "TARVIK_VERIFY_CODE=" + kVerifyCode,
                         "XDG_CONFIG_HOME=" + settings.filePath("user").toStdString(),
                         "XDG_CONFIG_DIRS=" + settings.filePath("machine").toStdString()});
    RunResult result;
    result.exitCode = run.exitCode;
    result.out = run.output;
    return result;
}

TEST_F(TarvikRpcTest, ControlBytesFromTheHostAreShownEscapedOnATerminal) {
    // 0x9B is the one-byte form of ESC [ to a terminal that reads C1 bytes.
    host.setReply("TEST REFUSED", HostReply::refused("No\x1b]0;owned\x07 access\rforged\x9B"
                                                     "2J"));
    // The literals are split after \x9B because a hex escape takes in every hex digit that
    // follows, and the 2 of "2J" is one.
    host.setReply("TEST TEXT", HostReply::lines({"red\x1b[31m text", "tab\tstays",
                                                 "csi\x9B"
                                                 "2J back\\x1B"}));
    const RunResult refused = runOnTerminal(hostArgs() + std::vector<std::string>{"TEST REFUSED"}, settings);
    EXPECT_EQ(refused.exitCode, 6);
    // The error is one line: the host's line break in it reads "; ".
    EXPECT_NE(refused.out.find("No\\x1B]0;owned\\x07 access; forged\\x9B2J"), std::string::npos)
        << refused.out;
    const RunResult lines = runOnTerminal(hostArgs() + std::vector<std::string>{"TEST TEXT"}, settings);
    EXPECT_EQ(lines.exitCode, 0);
    EXPECT_NE(lines.out.find("red\\x1B[31m text"), std::string::npos) << lines.out;
    EXPECT_NE(lines.out.find("tab\tstays"), std::string::npos) << lines.out;
    // A backslash from the host is doubled, so that it cannot pass for an escape.
    EXPECT_NE(lines.out.find("csi\\x9B2J back\\\\x1B"), std::string::npos) << lines.out;
    // The searches above show that the escaped forms are present; this one shows that no raw ESC
    // or 0x9B byte got through beside them.
    EXPECT_EQ((refused.out + lines.out).find_first_of("\x1b\x9B"), std::string::npos);
    // A pipe still gets the bytes as they came.
    EXPECT_NE(run(hostArgs() + std::vector<std::string>{"TEST TEXT"}).out.find("red\x1b[31m text"),
              std::string::npos);
}

TEST_F(TarvikRpcTest, FailMakesARefusalAnswerExitSevenAndJsonCarriesTheLines) {
    host.setReply("TEST NO", HostReply::lines({"-1^Patient not found \xE9", "second"}));
    const RunResult plain = run(hostArgs() + std::vector<std::string>{"TEST NO"});
    EXPECT_EQ(plain.exitCode, 0) << "a refusal is an answer like any other without --fail";
    // The option is accepted after the procedure name too. The reply is still printed in full on
    // standard output, while the text after "-1^" goes to standard error.
    const RunResult failed = run(hostArgs() + std::vector<std::string>{"TEST NO", "--fail"});
    EXPECT_EQ(failed.exitCode, 7) << failed.err;
    EXPECT_EQ(failed.err, "tarvik-rpc: the host refused: Patient not found \xE9\n");
    EXPECT_EQ(failed.out, "-1^Patient not found \xE9\nsecond\n");
    // The host's byte 0xE9 is é in Latin-1 and appears in the JSON as its UTF-8 form, C3 A9.
    const RunResult json = run(hostArgs() + std::vector<std::string>{"--json", "-f", "TEST NO"});
    EXPECT_EQ(json.exitCode, 7);
    EXPECT_EQ(json.out, "{\"lines\":[\"-1^Patient not found \xC3\xA9\",\"second\"]}\n");
    // With --raw the JSON holds one "text" string that keeps the line break as \r\n, instead of a
    // "lines" array. The reply is no refusal, so --fail leaves the exit code at 0.
    host.setReply("TEST TEXT", HostReply::value("a\r\nb"));
    const RunResult raw =
        run(hostArgs() + std::vector<std::string>{"--json", "--raw", "--fail", "TEST TEXT"});
    EXPECT_EQ(raw.exitCode, 0) << raw.err;
    EXPECT_EQ(raw.out, "{\"text\":\"a\\r\\nb\"}\n");
}

// Both options work with no host given. Only the start of the version line is compared, so a new
// version number does not break the test.
TEST_F(TarvikRpcTest, HelpAndVersion) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: tarvik-rpc [OPTIONS] PROCEDURE [PARAM...]"), std::string::npos);
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("tarvik-rpc ", 0), 0u);
}

} // namespace
} // namespace brokertest
