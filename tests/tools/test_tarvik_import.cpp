// tarvik-import end to end: the built program against the simulated host on loopback with the
// demo data, its database and the program's settings in a temporary directory.
#include "../support/LoopbackHost.h"
#include "../support/SampleVerdicts.h"
#include "ImportDocument.h"
#include "ImportFile.h"
#include "RecordTable.h"
#include "SimulatedHost.h"
#include "test_broker_support.h"
#include "test_terminal_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using tarvikhost::HostCall;
using tarvikhost::ReplyFault;

// Runs the built tarvik-import as a child process against a simulated host that lives in the test
// process, and checks exit codes, printed text, saved files, journals and what the host received.
// The fixture gives a test its own host database, a copy of the sample file and settings folders
// in a temporary directory. Tests steer the host by swapping its import procedure or setting reply
// faults, to delay, cut or kill at a chosen call. Since the host outlives the child, its store and
// raw requests can be compared with the file the child left.
const std::string kDemoAccess = "DEMO1234";
const std::string kDemoVerify = "DEMO1234!";
// Serves two ends: the procedure name under which handlers and faults are set, and the text
// searched for in raw requests to tell import calls from the rest.
const std::string kImport = "RQ W/L IMPORT API";
const char* const kSampleFile = TARVIK_SOURCE_DIR "/host/data/sample-import.csv";

// What one run left behind. An exitCode of -1 stands for a program that did not finish in time or
// was ended by a signal, so it cannot be mistaken for a code the program chose.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Empty lines are dropped, so the newline at the end of the output adds no last element and
    // back() is the last line printed. With nothing on standard error the list is empty, and
    // back() must not be called.
    std::vector<std::string> errLines() const {
        std::vector<std::string> lines;
        for (const QString& line : QString::fromStdString(err).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            lines.push_back(line.toStdString());
        return lines;
    }
};

// A file that cannot be opened reads as empty, the same as one with no content; tests that need
// the difference ask QFile::exists.
QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One line per saved record: "PATIENT => IMPORT STATUS".
std::vector<std::string> statuses(const QByteArray& saved) {
    // Reads the bytes with the program's own reader, so quoting and encoding do not matter to the
    // comparison. A record without a status gives a line that ends in a space, such as "SMITH,JOHN
    // => ", and several tests count new statuses by looking at that last character.
    RecordTable table;
    table.load(readImportFile(saved));
    std::vector<std::string> lines;
    for (int row = 0; row < table.rowCount(); ++row)
        lines.push_back(
            (table.text(row, PatientColumn) + QStringLiteral(" => ") + table.text(row, ImportStatusColumn))
                .toStdString());
    return lines;
}

// Shared ground of the tests: a listening host, a private copy of the sample file and the helpers
// that start the program and collect its results. Helpers follow the member file, so a test that
// points it elsewhere changes what is run, scanned and looked for as a journal.
class TarvikImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<tarvikhost::SimulatedHost>(
            TARVIK_SOURCE_DIR "/host/data/demo-seed.json",
            dir.filePath(QStringLiteral("host.db")).toStdString());
        // Port 0 lets the system pick a free port, so runs side by side do not collide; hostArgs
        // asks the server for the number it got.
        ASSERT_TRUE(host->server().listen("127.0.0.1", 0)) << host->server().errorString();
        file = dir.filePath(QStringLiteral("import.csv"));
        // A run saves statuses back into its import file, so it works on a copy and the sample in
        // the source folder stays as it is.
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(kSampleFile), file));
    }

    std::vector<std::string> hostArgs() const {
        return {"-s", "127.0.0.1", "-p", std::to_string(host->server().port())};
    }

    // Builds the child's environment from the test's own, with codes and folders replaced. An
    // empty access code leaves both code variables unset, and verify is then ignored; that is how
    // the case without codes is made.
    QProcessEnvironment environment(const std::string& access, const std::string& verify) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Taken out first, or codes set in the caller's shell would reach the program in the test
        // that needs none.
        env.remove("TARVIK_ACCESS_CODE");
        env.remove("TARVIK_VERIFY_CODE");
        if (!access.empty()) {
            env.insert("TARVIK_ACCESS_CODE", QString::fromStdString(access));
            env.insert("TARVIK_VERIFY_CODE", QString::fromStdString(verify));
        }
        // Settings and state go under the temporary directory, so the user's own configuration
        // neither changes the outcome nor is written to.
        env.insert("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("user")));
        env.insert("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("machine")));
        env.insert("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")));
        return env;
    }

    // extra: variables set on top of the test's environment.
    void start(QProcess& process, const std::vector<std::string>& args,
               const std::string& access = kDemoAccess, const std::string& verify = kDemoVerify,
               const QProcessEnvironment& extra = {}) const {
        // The extra variables are merged last and therefore win over the fixture's, which lets a
        // test replace the home, state and settings folders for another account.
        QProcessEnvironment env = environment(access, verify);
        env.insert(extra);
        process.setProcessEnvironment(env);
        QStringList arguments;
        for (const std::string& arg : args)
            arguments << QString::fromStdString(arg);
        process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM), arguments);
        // Standard input is a pipe that is closed at once: there is no terminal to ask for codes
        // on, and a read gets end of file instead of waiting.
        process.closeWriteChannel();
    }

    // Waits for the end of a started program and gathers its result. One still running after 30
    // seconds is killed and reported as a failure with exitCode -1. Standard error that startUntil
    // has read before is no longer in the process, so callers put that part in front of result.err
    // themselves.
    RunResult finish(QProcess& process) const {
        RunResult result;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "tarvik-import did not finish";
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput().toStdString();
        result.err += process.readAllStandardError().toStdString();
        // Each run collected here is also searched for the sign-on codes, in both outputs and in
        // the import file. READER1234 is looked for too, because some failure cases sign on with
        // it; being the beginning of its verify code, it catches that one as well.
        const std::string all = result.out + result.err + readBytes(file).toStdString();
        for (const std::string& code : {kDemoAccess, kDemoVerify, std::string("READER1234")})
            EXPECT_EQ(all.find(code), std::string::npos) << "a code was printed: " << code;
        return result;
    }

    RunResult run(const std::vector<std::string>& args, const std::string& access = kDemoAccess,
                  const std::string& verify = kDemoVerify) const {
        QProcess process;
        start(process, args, access, verify);
        return finish(process);
    }

    // Puts the import file last, behind the options given. Joined as hostArgs() +
    // withFile({"--type", "1"}), the command line reads host options, then --type 1, then the
    // file.
    std::vector<std::string> withFile(std::vector<std::string> args) const {
        args.push_back(file.toStdString());
        return args;
    }

    // Counts the import requests the host has received since it was set up, not those of the last
    // run: after a first run with 10 and a resumed one with 6 it returns 16.
    int importCalls() const {
        const auto raw = host->server().rawRequests();
        return static_cast<int>(std::count_if(raw.begin(), raw.end(), [](const std::string& request) {
            return request.find(kImport) != std::string::npos;
        }));
    }

    void writeFile(const QByteArray& bytes) const {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }

    // Starts the program and reads its standard error until it holds text; what was read.
    QByteArray startUntil(QProcess& process, const std::vector<std::string>& args, const char* text) const {
        start(process, args);
        // waitForReadyRead watches the current read channel, which is standard output unless
        // changed; the progress lines awaited here come on standard error.
        process.setReadChannel(QProcess::StandardError);
        QByteArray err;
        // Also ends when the program exits or stays silent for 20 seconds, so callers that depend
        // on the text check that it is in the result.
        while (!err.contains(text) && process.waitForReadyRead(20000))
            err += process.readAllStandardError();
        return err;
    }

    // The host's import procedure SIGKILLs the program whose id goes into the returned holder, in
    // the given call; the host takes that record first when stored, else only answers it.
    std::shared_ptr<std::atomic<qint64>> killAtImportCall(int killAt, bool stored) {
        // The handler has to be in place before the program starts, while the process id is known
        // only afterwards, so the id travels through a shared atomic that the caller fills in. It
        // must be stored before call killAt arrives, since kill takes 0 as the test's own process
        // group.
        auto pid = std::make_shared<std::atomic<qint64>>(0);
        auto calls = std::make_shared<std::atomic<int>>(0);
        tarvikhost::SimulatedHost& served = *host;
        host->server().setProcedure(kImport, [&served, pid, calls, killAt, stored](const HostCall& call) {
            // Counting starts at 1, so with killAt 0 the condition never holds and the host simply
            // serves; the kill test uses that for its cases that die during the save.
            if (++*calls != killAt)
                return served.handle(call);
            ::kill(static_cast<pid_t>(pid->load()), SIGKILL);
            // With stored set, the host keeps the entry although nobody is left to read the reply.
            // Otherwise the answer is made up here and the store never sees the record.
            return stored ? served.handle(call) : tarvikhost::HostReply::value("1");
        });
        return pid;
    }
    void serveImports() {
        // Puts a plain handler in place of the one from killAtImportCall, so a later run is served
        // without its count and process id.
        tarvikhost::SimulatedHost& served = *host;
        host->server().setProcedure(kImport, [&served](const HostCall& call) { return served.handle(call); });
    }

    // Counts whatever the database holds, seeded entries included, so tests take the number before
    // a run and compare the difference.
    int storedEntries() const { return static_cast<int>(host->store().waitListEntries().size()); }
    QString journal() const { return file + QStringLiteral(".tarvik-journal"); }

    // Declared before host and so destroyed after it: the host, whose database file lies in this
    // folder, is gone before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<tarvikhost::SimulatedHost> host;
    QString file;
};

// Counts the elements that contain part, not its occurrences. Given a whole output as one element,
// as in count({shown.out}, kNotKnown), it can only return 0 or 1, however many records match.
int count(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&part](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

const std::string kNotKnown = "whether the host stored it is not known";
const std::string kAlreadyWaiting = "is already waiting";

// Joins argument lists in reading order. The first list is taken by value and extended, so neither
// operand changes and calls can be chained.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using tarviktest::kSampleVerdicts;

TEST_F(TarvikImportTest, SampleFileGetsTheHostsVerdictsSortedAndASecondRunResumes) {
    const RunResult first = run(hostArgs() + withFile({}));
    // A run that went through to the end but had records refused exits with 1; 0 is left for a run
    // in which nothing failed.
    EXPECT_EQ(first.exitCode, 1) << first.err;
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
    EXPECT_EQ(importCalls(), 10);
    const auto lines = first.errLines();
    // Ten record lines and the line with the counts.
    ASSERT_EQ(lines.size(), 11u) << first.err;
    EXPECT_EQ(lines.front(), "record 1 of 10: success");
    EXPECT_EQ(lines[4], "record 5 of 10: Failed - Patient SMITH,JOHN not found");
    EXPECT_EQ(lines.back(), "10 Processed 4 Successful 6 Failed");
    EXPECT_EQ(first.out, "");

    // The failures come first now: only they are sent, and the successes are passed over.
    const RunResult second = run(hostArgs() + withFile({}));
    EXPECT_EQ(second.exitCode, 1) << second.err;
    // The host counts over both runs: 10 requests of the first and the 6 records that failed, sent
    // again. The 4 successes are not repeated.
    EXPECT_EQ(importCalls(), 16);
    EXPECT_EQ(second.errLines().back(), "6 Processed 0 Successful 6 Failed");
    // The six records fail for the same reasons as before, so resuming changes neither the
    // statuses nor their order.
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
}

// A document, or any file that is not text or a workbook, is refused in every mode before anything is sent or
// written: the file stays as it was, and no journal appears beside it.
TEST_F(TarvikImportTest, ADocumentOrBinaryFileIsRefusedInEveryModeAndLeftAlone) {
    // The lengths are given because the bytes contain NULs: built from the literal alone, the
    // second entry would end after "BRISK,TOMAS," and be harmless text. The 18 bytes are those 12,
    // the NUL, ",1,," and the newline.
    const std::pair<QByteArray, std::string> files[] = {
        {QByteArray("PK\x03\x04\x14\0\0\0\x08\0[Content_Types].xml", 29) + "PK\x03\x04word/document.xml",
         "looks like a document (.docx), not a text import file"},
        {QByteArray("BRISK,TOMAS,\0,1,,\n", 18), "holds NUL bytes"},
    };
    for (const auto& [bytes, reason] : files) {
        writeFile(bytes);
        // The empty mode is a plain import. "OUT" is replaced by a path below, because the
        // temporary directory is not known in a constant list.
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{}, {"--show"}, {"--dry-run"}, {"--check"}, {"-o", "OUT"}}) {
            std::vector<std::string> args = hostArgs();
            for (const std::string& arg : mode)
                args.push_back(arg == "OUT" ? dir.filePath(QStringLiteral("out.csv")).toStdString() : arg);
            const RunResult result = run(withFile(args));
            const std::string shown = reason + (mode.empty() ? "" : " " + mode[0]);
            EXPECT_EQ(result.exitCode, 7) << shown << "\n" << result.err;
            EXPECT_NE(result.err.find("Failed opening file " + file.toStdString() + ": The file " ), std::string::npos) << shown;
            EXPECT_NE(result.err.find(reason), std::string::npos) << shown << "\n" << result.err;
            EXPECT_EQ(result.out, "") << shown;
            EXPECT_EQ(readBytes(file), bytes) << shown;
            EXPECT_FALSE(QFile::exists(journal())) << shown;
            // Refusal has to come before the output is created, or an empty out.csv would be left
            // behind.
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.csv")))) << shown;
        }
    }
    EXPECT_EQ(importCalls(), 0);
}

// A spreadsheet's "Unicode Text" export: the sample as tab-separated UTF-16 with its byte-order
// mark gets the sample's verdicts and is saved as UTF-16 again.
TEST_F(TarvikImportTest, AUtf16FileGetsTheSampleVerdictsAndStaysUtf16) {
    const QString sample = QString::fromLatin1(readBytes(QString::fromLatin1(kSampleFile)));
    // The encoder puts the byte-order mark FF FE in front of the text, which is what the saved
    // file is checked for below.
    QStringEncoder toUtf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    writeFile(toUtf16(sample));
    const RunResult result = run(withFile(hostArgs()));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.errLines().back(), "10 Processed 4 Successful 6 Failed");
    const QByteArray saved = readBytes(file);
    ASSERT_TRUE(saved.startsWith("\xFF\xFE")) << saved.left(16).toHex().toStdString();
    EXPECT_EQ(readImportFile(saved).encoding, FileEncoding::Utf16LE);
    EXPECT_EQ(statuses(saved), kSampleVerdicts);
}

TEST_F(TarvikImportTest, OnATerminalProgressIsABarAndTheCountsEndIt) {
    const TerminalRun run =
        runOnTerminal(TARVIK_IMPORT_PROGRAM, hostArgs() + withFile({}),
                      {"TARVIK_ACCESS_CODE=" + kDemoAccess, "TARVIK_VERIFY_CODE=" + kDemoVerify,
                       "XDG_CONFIG_HOME=" + dir.filePath(QStringLiteral("user")).toStdString(),
                       "XDG_CONFIG_DIRS=" + dir.filePath(QStringLiteral("machine")).toStdString()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // The bar is 30 cells wide, so 1 of 10 records fills 3. The carriage return redraws it on the
    // same line, and the sequence at the end erases what a longer text before it left to the
    // right.
    EXPECT_NE(run.output.find("\r[###...........................] 1 Processed 1 Successful 0 Failed\x1b[K"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("processing record 10 of 10"), std::string::npos);
    EXPECT_EQ(run.output.find("record 1 of 10:"), std::string::npos) << "plain lines on a terminal";
    // The terminal turns LF into CR LF.
    EXPECT_GE(run.output.size(), std::string("10 Processed 4 Successful 6 Failed\r\n").size());
    // Finds the last line: the output ends with CR LF at size - 2, so a search from size - 3
    // backwards skips that pair and stops at the one before; 2 further on the last line begins.
    EXPECT_EQ(run.output.substr(run.output.rfind("\r\n", run.output.size() - 3) + 2),
              "10 Processed 4 Successful 6 Failed\r\n");
    // This run does not go through finish, so its own check for a printed code stands here.
    EXPECT_EQ(run.output.find(kDemoVerify), std::string::npos);
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
}

TEST_F(TarvikImportTest, OnATerminalTheBarOfSeveralSessionsNeverStepsBack) {
    // The first record's verdict comes last.
    auto calls = std::make_shared<std::atomic<int>>(0);
    tarvikhost::SimulatedHost& served = *host;
    host->server().setProcedure(kImport, [&served, calls](const HostCall& call) {
        // Holds back the first call for 300 ms while the other sessions go on, so that verdicts
        // arrive out of order and a bar that followed record numbers would jump back.
        if (++*calls == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return served.handle(call);
    });
    const TerminalRun run =
        runOnTerminal(TARVIK_IMPORT_PROGRAM, hostArgs() + withFile({"--connections", "3"}),
                      {"TARVIK_ACCESS_CODE=" + kDemoAccess, "TARVIK_VERIFY_CODE=" + kDemoVerify,
                       "XDG_CONFIG_HOME=" + dir.filePath(QStringLiteral("user")).toStdString(),
                       "XDG_CONFIG_DIRS=" + dir.filePath(QStringLiteral("machine")).toStdString()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // One number for each bar drawn: how many of its cells are filled. A bar starts with a
    // carriage return and a bracket, so its 30 cells lie from 2 to 32 characters after the match.
    std::vector<long> filled;
    for (std::size_t at = run.output.find("\r["); at != std::string::npos;
         at = run.output.find("\r[", at + 1))
        filled.push_back(std::count(run.output.begin() + static_cast<long>(at) + 2,
                                    run.output.begin() + static_cast<long>(at) + 32, '#'));
    ASSERT_GE(filled.size(), 10u) << run.output;
    // Equal neighbours are allowed, for a redraw need not fill another cell; only a smaller number
    // after a larger one fails. The last bar must be full.
    EXPECT_TRUE(std::is_sorted(filled.begin(), filled.end())) << run.output;
    EXPECT_EQ(filled.back(), 30);
}

TEST_F(TarvikImportTest, EveryRecordImportedOrNothingToDoExitsZeroAndOutLeavesFileAlone) {
    writeFile(
        "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\r\n100003,TARVIK RIVERSIDE,3,CARDIOLOGY,,\r\n");
    const QByteArray before = readBytes(file);
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    const RunResult imported =
        run(hostArgs() + std::vector<std::string>{"-o", out.toStdString()} + withFile({}));
    EXPECT_EQ(imported.exitCode, 0) << imported.err;
    EXPECT_EQ(readBytes(file), before);
    // The saved form quotes a field that holds a comma and writes the empty date as a pair of
    // quotes; the line ends stay CR LF as in the input.
    EXPECT_EQ(readBytes(out), "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,success\r\n"
                              "100003,TARVIK RIVERSIDE,3,CARDIOLOGY,\"\",success\r\n");

    // The output of the first run is the input of this one. Both its records are successes, so
    // nothing is sent: the counts are zero, the exit code is 0 and the host still has only the 2
    // calls from before.
    const RunResult nothing = run(hostArgs() + std::vector<std::string>{out.toStdString()});
    EXPECT_EQ(nothing.exitCode, 0) << nothing.err;
    EXPECT_EQ(nothing.errLines(), std::vector<std::string>{"0 Processed 0 Successful 0 Failed"});
    EXPECT_EQ(importCalls(), 2);
}

// One set of pre-set options and what it should do to the table. values[i] is the text expected in
// columns[i] for every record, so both lists must have the same length; empty lists mean that the
// options change nothing.
struct PresetCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<int> columns; // the columns that change
    std::vector<std::string> values;
};

// GoogleTest finds this by the type of its argument and prints the name in messages; without it a
// failing case would be shown as raw bytes.
void PrintTo(const PresetCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes its parameter through WithParamInterface because the fixture already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class TarvikImportPresetTest : public TarvikImportTest, public ::testing::WithParamInterface<PresetCase> {};

// A line that is not a JSON array gives an empty array, which the check for six columns then
// reports.
QJsonArray parsedRow(const std::string& line) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).array();
}

TEST_P(TarvikImportPresetTest, ChangeOnlyTheColumnsTheyName) {
    const PresetCase& c = GetParam();
    // The file without presets is the baseline, so the test needs no copy of the sample's values.
    // --show writes nothing, which lets both runs read the same file.
    const RunResult plain = run(withFile({"--show"}));
    const RunResult preset = run(withFile(std::vector<std::string>{"--show"} + c.args));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    ASSERT_EQ(preset.exitCode, 0) << preset.err;
    const QStringList plainLines =
        QString::fromStdString(plain.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList presetLines =
        QString::fromStdString(preset.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(plainLines.size(), 10);
    ASSERT_EQ(presetLines.size(), 10);
    for (int row = 0; row < plainLines.size(); ++row) {
        const QJsonArray before = parsedRow(plainLines[row].toStdString());
        const QJsonArray after = parsedRow(presetLines[row].toStdString());
        ASSERT_EQ(after.size(), 6);
        for (int column = 0; column < 6; ++column) {
            // The position in columns is the index into values. In the case "All", column 3 is
            // found at index 2 and must read EYE CLINIC, while column 0 is not found and must
            // equal the plain run.
            const auto named = std::find(c.columns.begin(), c.columns.end(), column);
            const QString expected = named == c.columns.end()
                                         ? before[column].toString()
                                         : QString::fromStdString(c.values[named - c.columns.begin()]);
            EXPECT_EQ(after[column].toString(), expected) << "row " << row << " column " << column;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presets, TarvikImportPresetTest,
    ::testing::Values(
        PresetCase{"TypeOnly", {"--type", "2"}, {2}, {"2"}},
        PresetCase{"ModifierOnly", {"--modifier", "GREEN TEAM"}, {3}, {"GREEN TEAM"}},
        PresetCase{"InstitutionOnly", {"--institution=TARVIK NORTH CLINIC"}, {1}, {"TARVIK NORTH CLINIC"}},
        PresetCase{"All",
                   {"--institution", "TARVIK MAIN", "--type", "4", "--modifier", "EYE CLINIC"},
                   {1, 2, 3},
                   {"TARVIK MAIN", "4", "EYE CLINIC"}},
        PresetCase{"EmptyTextsKeepTheColumns", {"--institution", "", "--modifier", ""}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarvikImportTest, PresetsAreWhatTheRunSendsAndSaves) {
    const RunResult result = run(hostArgs() + withFile({"--institution", "TARVIK MAIN"}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    const QByteArray saved = readBytes(file);
    // One occurrence for each of the ten records, which shows that the preset is saved in the file
    // and not just sent.
    EXPECT_EQ(saved.count("TARVIK MAIN"), 10) << saved.toStdString();
    // The record that held an unknown institution was sent with the pre-set one.
    EXPECT_EQ(saved.count("Institution TARVIK EAST not found"), 0);
}

TEST_F(TarvikImportTest, DryRunAndShowOpenNoConnection) {
    // The records cover an earlier failure, which is sent again, a caret in a name, a control
    // character, a success, which is passed over, and a record after that success. The literal is
    // broken after \x1b because the following B is a hexadecimal digit and would be read as part
    // of the escape.
    writeFile("\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,Failed - earlier\r\n"
              "BAD^NAME,TARVIK MAIN,2,X,,\r\n"
              "A\x1b"
              "B,TARVIK MAIN,,,01/15/2027,\r\n"
              "100003,TARVIK RIVERSIDE,3,CARDIOLOGY,,success\r\n"
              "AFTER A SUCCESS,TARVIK MAIN,1,RED TEAM,,\r\n");
    const QByteArray before = readBytes(file);

    const RunResult dry = run(hostArgs() + withFile({"--dry-run", "--type", "1"}));
    EXPECT_EQ(dry.exitCode, 1) << dry.err;
    // A line is what the call would carry, split by carets: patient in piece 1, institution in 3,
    // type in 4, modifier in 6 and desired date in 11. The preset type 1 fills piece 4 even for
    // the record whose type was empty.
    EXPECT_EQ(dry.out, "ALDEN,MARA^^TARVIK MAIN^1^^RED TEAM^^^^^01/15/2027\n"
                       "A\x1b"
                       "B^^TARVIK MAIN^1^^^^^^^01/15/2027\n"
                       "AFTER A SUCCESS^^TARVIK MAIN^1^^RED TEAM^^^^^\n");
    // The caret separates pieces, so a name that holds one cannot be sent. The reason goes to
    // standard error, which leaves on standard output only the lines that would be sent, and the
    // exit code becomes 1.
    EXPECT_NE(dry.err.find("record 2 not sent: Failed - "), std::string::npos) << dry.err;

    const RunResult show = run(hostArgs() + withFile({"--show"}));
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_EQ(show.err, "");
    // Here the control character is escaped as JSON demands, whereas the dry run prints it
    // unchanged.
    EXPECT_NE(show.out.find("[\"A\\u001bB\",\"TARVIK MAIN\",\"\",\"\",\"01/15/2027\",\"\"]\n"),
              std::string::npos)
        << show.out;

    // The host's address was given in both runs, so the zero shows that the modes do not connect,
    // not that they lacked a host.
    EXPECT_EQ(host->server().connectionsServed(), 0);
    EXPECT_EQ(readBytes(file), before);
}

// What --show, --dry-run and --check print is their result: output that is lost is a failure.
TEST_F(TarvikImportTest, OutputThatCannotBeWrittenFailsEveryPrintingMode) {
    for (const char* mode : {"--show", "--dry-run", "--check"}) {
        QProcess process;
        // On Linux, /dev/full fails writes with ENOSPC, the error whose text is expected below. A
        // program that ignored failed writes would exit as if all had been printed.
        process.setStandardOutputFile(QStringLiteral("/dev/full"));
        start(process, hostArgs() + withFile({mode}));
        const RunResult result = finish(process);
        EXPECT_EQ(result.exitCode, 7) << mode << ": " << result.err;
        EXPECT_NE(result.err.find("tarvik-import: cannot write the standard output: No space left on device"),
                  std::string::npos)
            << mode << ": " << result.err;
    }
    EXPECT_EQ(importCalls(), 0);
}

TEST_F(TarvikImportTest, AnErrorTheHostAnswersWithIsShownInItsOwnEncodingAndEndsTheRun) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    tarvikhost::SimulatedHost& served = *host;
    host->server().setProcedure(kImport, [&served, calls](const HostCall& call) {
        // The first record is stored as usual; the second gets an M error whose text holds the
        // byte 0x80.
        if (++*calls == 2)
            return tarvikhost::HostReply::mError("M  ERROR=<UNDEFINED>IMPORT+3^RQWL \x80 limit");
        return served.handle(call);
    });
    const RunResult result = run(hostArgs() + withFile({}));
    EXPECT_EQ(result.exitCode, 6) << result.err;
    // Byte 0x80 is the euro sign in Windows-1252, and E2 82 AC is that sign in UTF-8. Printing the
    // host's byte unconverted would give invalid UTF-8.
    EXPECT_NE(result.err.find("IMPORT+3^RQWL \xE2\x82\xAC limit"), std::string::npos) << result.err;
    // The record that met the error counts as processed but as neither successful nor failed,
    // which is why 2 stands beside 1 and 0.
    EXPECT_EQ(
        result.errLines().back(),
        "2 Processed 1 Successful 0 Failed - stopped by an error at record 2; whether the host stored it "
        "is not known");
}

TEST_F(TarvikImportTest, DroppedConnectionExitsSixWithTheStatusesBeforeItSaved) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    tarvikhost::SimulatedHost& served = *host;
    host->server().setProcedure(kImport, [&served, calls](const HostCall& call) {
        // The fourth import call finds the connection reset.
        if (++*calls == 3) {
            ReplyFault reset;
            reset.kind = ReplyFault::Kind::Reset;
            served.server().setProcedureFault(kImport, reset);
        }
        return served.handle(call);
    });

    const RunResult result = run(hostArgs() + withFile({}));
    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_NE(
        result.errLines().back().find("4 Processed 3 Successful 0 Failed - connection lost at record 4"),
        std::string::npos)
        << result.err;
    // Only the three answered records have a status. The other seven, the one at which the
    // connection was lost among them, stay blank and come first, so a later run sends them.
    EXPECT_EQ(
        statuses(readBytes(file)),
        (std::vector<std::string>{"DUNMORE,PELL => ", "SMITH,JOHN => ", "EVERLY,SANNE => ",
                                  "FALLOW,ROBIN => ", "CORVEN,ILSA => ", "EVERLY,SANNE => ", "ALDEN,MARA => ",
                                  "ALDEN,MARA => success", "BRISK,TOMAS => success", "100003 => success"}));
}

// SIGTERM and SIGHUP stop the run once the call under way is answered, and the statuses so far
// are saved.
class TarvikImportStopSignalTest : public TarvikImportTest, public ::testing::WithParamInterface<int> {};

TEST_P(TarvikImportStopSignalTest, MidRunStopsAfterTheCallAndSaves) {
    const int signal = GetParam();
    ReplyFault slow;
    slow.kind = ReplyFault::Kind::Delay;
    // Each reply takes 400 ms, so when the line for record 1 has been read and the signal goes
    // out, the following call is still waiting for its answer.
    slow.delay = std::chrono::milliseconds(400);
    host->server().setProcedureFault(kImport, slow);

    QProcess process;
    const QByteArray err = startUntil(process, hostArgs() + withFile({}), "record 1 of 10");
    ASSERT_TRUE(err.contains("record 1 of 10")) << err.toStdString();
    ::kill(static_cast<pid_t>(process.processId()), signal);
    RunResult result = finish(process);
    result.err = err.toStdString() + result.err;

    // The shell's convention for an end by signal: 143 for SIGTERM, which is 15, and 129 for
    // SIGHUP, which is 1. The program returns the number itself, since finish would turn a real
    // death by signal into -1.
    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    const auto saved = statuses(readBytes(file));
    const int withStatus = static_cast<int>(std::count_if(
        saved.begin(), saved.end(), [](const std::string& line) { return line.back() != ' '; }));
    // As many statuses as requests: the call under way at the signal was waited for and its
    // verdict saved, and nothing was marked that had not been sent.
    EXPECT_EQ(withStatus, importCalls());
    EXPECT_EQ(count(saved, "=> success") + count(saved, "=> Failed"), importCalls());
    EXPECT_GE(withStatus, 1);
    EXPECT_LT(withStatus, 10);
    // No failures are expected because the sample's first four records are accepted and the run
    // stops among them.
    EXPECT_EQ(result.errLines().back(), std::to_string(withStatus) + " Processed " +
                                            std::to_string(withStatus) + " Successful 0 Failed");
    // A stopped run has saved its file, so its journal must be gone; one left here would be taken
    // for that of an interrupted import.
    EXPECT_FALSE(QFile::exists(journal()));
}

INSTANTIATE_TEST_SUITE_P(Signals, TarvikImportStopSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Sigterm" : "Sighup"); });

// One way to fail, with the exit code and a piece of the message. The arguments hold placeholders
// because the cases are built before any fixture, host or temporary directory exists; besides HOST
// and FILE, "CLOSED" stands for a port without a listener and a leading "DIR/" for the temporary
// directory.
struct FailureCase {
    const char* name;
    std::vector<std::string> args; // "HOST" stands for the host's options, "FILE" for the import file
    std::string access;
    std::string verify;
    int exitCode;
    std::string message; // part of standard error
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class TarvikImportFailureTest : public TarvikImportTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(TarvikImportFailureTest, ExitCodeMessageAndTheFileUntouched) {
    const FailureCase& c = GetParam();
    // Replaces the placeholders: {"HOST", "-o", "DIR/none/out.csv", "FILE"} becomes the server and
    // port options, -o with a path inside the temporary directory, and the import file. Other
    // arguments pass through as they are.
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        if (arg == "HOST")
            args = args + hostArgs();
        else if (arg == "CLOSED")
            args.push_back(std::to_string(brokertest::closedPort()));
        else if (arg == "FILE")
            args.push_back(file.toStdString());
        else if (arg.rfind("DIR/", 0) == 0)
            args.push_back(dir.filePath(QString::fromStdString(arg.substr(4))).toStdString());
        else
            args.push_back(arg);
    }
    const QByteArray before = readBytes(file);
    const RunResult result = run(args, c.access, c.verify);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    // Common to all cases: nothing on standard output, the file byte for byte as before, and no
    // record sent, however far the program got.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readBytes(file), before);
    EXPECT_EQ(importCalls(), 0);
}

// The exit code tells how far the run came: 2 for a command line or codes it cannot work with, 3
// for no connection, 4 for a refused sign-on, 5 for a refused application context and 7 for a file
// it cannot read or write. The READER1234 cases do sign on and are stopped at the context, once
// with one session and once with four.
INSTANTIATE_TEST_SUITE_P(
    Failures, TarvikImportFailureTest,
    ::testing::Values(
        FailureCase{"NoFile", {"HOST"}, kDemoAccess, kDemoVerify, 2, "no FILE given"},
        FailureCase{"TwoFiles", {"HOST", "FILE", "FILE"}, kDemoAccess, kDemoVerify, 2, "more than one FILE"},
        FailureCase{"TypeOutOfRange", {"--type", "5", "FILE"}, kDemoAccess, kDemoVerify, 2, "from 1 to 4"},
        FailureCase{
            "UnknownOption", {"--verbose", "FILE"}, kDemoAccess, kDemoVerify, 2, "unknown option --verbose"},
        FailureCase{"OutWithDryRun",
                    {"--dry-run", "-o", "DIR/x.csv", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    2,
                    "write nothing"},
        FailureCase{"DryRunAndShow",
                    {"--dry-run", "--show", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    2,
                    "cannot be combined"},
        FailureCase{"NoCodesAndNoTerminal", {"HOST", "FILE"}, "", "", 2, "TARVIK_ACCESS_CODE"},
        FailureCase{"NoHost",
                    {"-s", "127.0.0.1", "-p", "CLOSED", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    3,
                    "WSAECONNREFUSED"},
        FailureCase{
            "WrongCodes", {"HOST", "FILE"}, kDemoAccess, "WRONG1234!", 4, "Sign-on was not completed."},
        FailureCase{"ConnectionsOutOfRange",
                    {"HOST", "--connections", "33", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    2,
                    "connections '33' is not a number from 1 to 32"},
        FailureCase{"ContextRefused",
                    {"HOST", "FILE"},
                    "READER1234",
                    "READER1234!",
                    5,
                    "refused the application context 'RQ WAIT LIST GUI'"},
        FailureCase{"ContextRefusedOnFourSessions",
                    {"HOST", "--connections", "4", "FILE"},
                    "READER1234",
                    "READER1234!",
                    5,
                    "refused the application context 'RQ WAIT LIST GUI'"},
        FailureCase{
            "FileMissing", {"HOST", "DIR/missing.csv"}, kDemoAccess, kDemoVerify, 7, "Failed opening file "},
        FailureCase{"OutInAMissingDirectory",
                    {"HOST", "-o", "DIR/none/out.csv", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    7,
                    "Cannot Create file "},
        FailureCase{"OutIsADirectory",
                    {"HOST", "-o", "DIR/", "FILE"},
                    kDemoAccess,
                    kDemoVerify,
                    7,
                    ": not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarvikImportTest, CheckPrintsTheCellsTheListsShowAndImportsNothing) {
    const QByteArray before = readBytes(file);
    const RunResult result = run(withFile(hostArgs() + std::vector<std::string>{"--check"}));
    // Exit code 10 is for records with problems. The check reports records 6 to 9 only; records 5
    // and 10, an unknown patient and a repeated entry, are refused just when they are imported, so
    // a clean check does not promise a clean import.
    EXPECT_EQ(result.exitCode, 10) << result.err;
    // The same cells as Check Entries in the window marks on the sample file.
    EXPECT_EQ(result.out,
              "record 6, INSTITUTION \"TARVIK EAST\": not in the host's list of institutions\n"
              "record 7, TYPE \"5\": must be 1, 2, 3 or 4\n"
              "record 8, TYPE MODIFIER \"PURPLE TEAM\": not in the host's list of teams (wait-list type 1)\n"
              "record 9, DESIRED DATE \"13/45/2027\": not a date the host reads; write month/day/year or "
              "year-month-day with a four-digit year\n");
    EXPECT_EQ(result.errLines(), std::vector<std::string>{"Records with problems: 4 of 10"});
    EXPECT_EQ(importCalls(), 0);
    EXPECT_EQ(readBytes(file), before);

    // Without a problem the check prints nothing on standard output and exits with 0, so scripts
    // can use either sign.
    writeFile("\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\n");
    const RunResult clean = run(withFile(hostArgs() + std::vector<std::string>{"--check"}));
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.out, "");
    EXPECT_EQ(importCalls(), 0);
}

// Where the program dies: in the host's procedure for the given import call, with that record
// stored or not; or, once every verdict is in, at a step of the save (killedBefore: "rename" puts
// the saved file in place, "unlink" then removes the journal).
struct KillCase {
    const char* name;
    int atCall; // 0: at the save step
    // Has a meaning only when atCall is not 0: whether the host keeps the record before the
    // program's death is noticed.
    bool stored;
    const char* killedBefore;
    // Handed to the preloaded library together with killedBefore; both are empty when atCall is
    // set, for the library is not loaded then.
    const char* pathEnd;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

class TarvikImportKillTest : public TarvikImportTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(TarvikImportKillTest, ARunAfterSigkillKnowsEveryVerdictTheHostGave) {
    const KillCase& c = GetParam();
    const int before = storedEntries();
    // With atCall 0 this handler kills nothing and all ten calls are answered; death then comes
    // from the preloaded library.
    const auto pid = killAtImportCall(c.atCall, c.stored);

    QProcessEnvironment killer;
    if (c.atCall == 0) {
        killer.insert("LD_PRELOAD", KILL_BEFORE_CALL_LIBRARY);
        killer.insert("KILL_BEFORE_CALL", c.killedBefore);
        killer.insert("KILL_BEFORE_PATH_END", c.pathEnd);
        // The preloaded library comes before the sanitizer's runtime, which would refuse to start.
        killer.insert("ASAN_OPTIONS", qEnvironmentVariable("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    }
    QProcess process;
    start(process, hostArgs() + withFile({}), kDemoAccess, kDemoVerify, killer);
    // The process id exists only from here on; it must reach the handler before the program has
    // signed on and made its first import calls.
    ASSERT_TRUE(process.waitForStarted());
    pid->store(process.processId());
    ASSERT_TRUE(process.waitForFinished(20000));
    // Proves that the program died by the signal. Had it ended by itself, the checks below would
    // look at a completed import.
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << process.readAllStandardError().toStdString();

    // Opened again: the record in flight says that its fate is not known.
    const RunResult shown = run({"--show", file.toStdString()});
    // The journal knows the answered records and the one in flight: killed in call 4, that is 3
    // verdicts and 1 record sent without an answer. At the save step all 10 verdicts are in it,
    // also when the finished file is already in place and only the removal of the journal is
    // missing.
    const int restored = c.atCall > 0 ? c.atCall : 10;
    EXPECT_NE(shown.err.find("Statuses of an interrupted import were restored: " + std::to_string(restored) +
                             " records"),
              std::string::npos)
        << shown.err;
    // The output is passed as a single element, so 1 means that the text occurs. A death during
    // the save leaves no record in doubt.
    EXPECT_EQ(count({shown.out}, kNotKnown), c.atCall > 0 ? 1 : 0) << shown.out;

    serveImports();
    const RunResult again = run(hostArgs() + withFile({}));
    EXPECT_EQ(again.exitCode, 1) << again.err;
    // Every entry the host stored is a success in the file, the one stored while its reply was
    // lost included: the journal shows it sent, and the host's answer to the re-run that it is
    // waiting already settles it as imported.
    const auto saved = statuses(readBytes(file));
    // Compares the file with the host's own store. Were a record stored in the killed run reported
    // as a failure on the second, the successes would fall short of the stored entries.
    EXPECT_EQ(count(saved, "=> success"), storedEntries() - before);
    EXPECT_EQ(count(saved, kNotKnown), 0);
    // The sample's last record repeats its first: that one alone hears that it is waiting already.
    EXPECT_EQ(count(saved, kAlreadyWaiting), 1);
    EXPECT_FALSE(QFile::exists(journal()));
}

INSTANTIATE_TEST_SUITE_P(Moments, TarvikImportKillTest,
                         ::testing::Values(KillCase{"BeforeTheFirstCallIsStored", 1, false, "", ""},
                                           KillCase{"WhileACallWaitsForItsReply", 2, true, "", ""},
                                           KillCase{"BetweenTwoCalls", 4, false, "", ""},
                                           KillCase{"BeforeTheSavedFileIsInPlace", 0, false, "rename",
                                                    "/import.csv"},
                                           KillCase{"BeforeTheJournalIsRemoved", 0, false, "unlink",
                                                    "/import.csv.tarvik-journal"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file in a folder the user cannot write (a read-only share): the run still imports, and its
// journal lives in the user's state folder, where opening the file again finds it.
TEST_F(TarvikImportTest, AFileInAFolderItCannotWriteKeepsItsJournalInTheStateFolder) {
    const passwd* nobody = ::getpwnam("nobody");
    // Only root can start a program as another account, and root itself would not be stopped by
    // the folder's permissions, so without both accounts there is nothing to test.
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "runs the program as the account nobody, which needs root";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // QTemporaryDir makes its folder for the owner alone; the other account has to pass through it
    // to reach the file and its home.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    // The share: the user reads the file and cannot write beside it.
    const QString share = dir.filePath(QStringLiteral("share"));
    ASSERT_TRUE(QDir().mkpath(share));
    const QString shared = share + QStringLiteral("/import.csv");
    ASSERT_TRUE(QFile::copy(file, shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0644), 0);
    // The user's own folders.
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    // Handed over so that the program can make its state and settings folders there. The share
    // stays root's, which is what keeps the account from writing in it.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), uid, gid), 0);
    QProcessEnvironment user;
    user.insert("HOME", home);
    user.insert("XDG_STATE_HOME", home + QStringLiteral("/state"));
    user.insert("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    user.insert("XDG_CONFIG_DIRS", home + QStringLiteral("/machine"));
    const auto asUser = [uid, gid](QProcess& process) {
        process.setChildProcessModifier([uid, gid] {
            // The order matters: groups and group id are given up while the process is still root,
            // because after setuid it no longer has the right to change them. This runs in the
            // child between fork and exec, so a failure leaves through _exit, without running the
            // test program's exit handlers.
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(99);
        });
    };
    // The build may sit where that account cannot reach it.
    QProcess probe;
    // A trial start with --version, so that a build folder closed to the account skips the test
    // instead of failing it later for the wrong reason.
    asUser(probe);
    start(probe, {"--version"}, kDemoAccess, kDemoVerify, user);
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "the account nobody cannot run " << TARVIK_IMPORT_PROGRAM << " here";
    const QString journals = home + QStringLiteral("/state/tarvik/journals");
    const auto journalsThere = [&journals] {
        // The journal's name carries more than the file's own name here, so the test matches the
        // beginning and the end.
        return QDir(journals).entryList({QStringLiteral("import.csv-*.tarvik-journal")}, QDir::Files);
    };
    // The statuses need a place the account can write, hence -o into its home; the journal still
    // belongs to the shared file that was read.
    const std::vector<std::string> importArgs =
        hostArgs() + std::vector<std::string>{"-o", (home + QStringLiteral("/out.csv")).toStdString(),
                                              shared.toStdString()};

    // Killed in the fourth call.
    const auto pid = killAtImportCall(4, true);
    QProcess killed;
    asUser(killed);
    start(killed, importArgs, kDemoAccess, kDemoVerify, user);
    ASSERT_TRUE(killed.waitForStarted());
    pid->store(killed.processId());
    ASSERT_TRUE(killed.waitForFinished(20000));
    EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardError().toStdString();
    // The journal must not be beside the file, where the account cannot write, but there must be
    // exactly one in the state folder.
    EXPECT_FALSE(QFile::exists(shared + QStringLiteral(".tarvik-journal")));
    EXPECT_EQ(journalsThere().size(), 1) << journals.toStdString();

    QProcess shown;
    asUser(shown);
    // No output is named here: opening the shared file must be enough to find its journal. The 4
    // records are three verdicts and the one in flight.
    start(shown, {"--show", shared.toStdString()}, kDemoAccess, kDemoVerify, user);
    const RunResult show = finish(shown);
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_NE(show.err.find("Statuses of an interrupted import were restored: 4 records"), std::string::npos)
        << show.err;

    serveImports();
    QProcess again;
    asUser(again);
    start(again, importArgs, kDemoAccess, kDemoVerify, user);
    const RunResult rerun = finish(again);
    EXPECT_EQ(rerun.exitCode, 1) << rerun.err;
    EXPECT_EQ(count(statuses(readBytes(home + QStringLiteral("/out.csv"))), kNotKnown), 0);
    // Once the rerun has saved its output, the journal in the state folder is removed as one
    // beside the file would be.
    EXPECT_TRUE(journalsThere().isEmpty());
}

TEST_F(TarvikImportTest, AClosedStandardErrorNeverEndsTheRun) {
    QProcess process;
    const QByteArray err = startUntil(process, hostArgs() + withFile({}), "record 1 of 10");
    process.closeReadChannel(QProcess::StandardError);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    // The 1 comes from the sample's refused records, as in a run whose messages are read to the
    // end.
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
}

TEST_F(TarvikImportTest, AFullDiskStopsTheRunBeforeTheNextRecordAndLosesNoVerdict) {
    const int before = storedEntries();
    const QByteArray old = readBytes(file);
    QProcess process;
    // Room for the journal of a few records, and for no save of the file with its statuses.
    process.setChildProcessModifier([] {
        // Limits the size of a file the program writes to 700 bytes, in the child only; pipes are
        // not affected, so messages still arrive. The kernel's default answer to going over it is
        // SIGXFSZ, which would end the program, whereas the test expects it to stop by itself with
        // exit code 8.
        const rlimit limit{700, 700};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    start(process, hostArgs() + withFile({}));
    const RunResult full = finish(process);
    EXPECT_EQ(full.exitCode, 8) << full.err;
    EXPECT_NE(full.err.find("Cannot write the journal"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("kept in the journal " + journal().toStdString()), std::string::npos) << full.err;
    // The save does not fit either, and the old content must survive that: a file cut off at the
    // limit would have lost records.
    EXPECT_EQ(readBytes(file), old);
    const int sent = importCalls();
    // Both bounds matter: with 0 sent the journal would have held nothing to restore, and with 10
    // the limit would not have stopped the run.
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 10);

    // Every record sent is in the journal, and a run without the limit completes the file.
    const RunResult again = run(hostArgs() + withFile({}));
    // The number restored equals the number of requests the host saw, so no record was sent
    // without having been noted in the journal first.
    EXPECT_NE(again.err.find("Statuses of an interrupted import were restored: " + std::to_string(sent) +
                             " records"),
              std::string::npos)
        << again.err;
    const auto saved = statuses(readBytes(file));
    EXPECT_EQ(count(saved, "=> success"), storedEntries() - before);
    EXPECT_EQ(count(saved, kNotKnown), 0);
    EXPECT_FALSE(QFile::exists(journal()));
}

TEST_F(TarvikImportTest, OutThatIsNoRegularFileIsRefusedBeforeConnectingAndLeftAlone) {
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The folder stands for a target that is there but no file; the device node is added only
    // where the test has the right to make one, and the other two are checked in any case.
    std::vector<QString> targets = {fifo, dir.path()};
    const QString device = dir.filePath(QStringLiteral("null"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        targets.push_back(device);
    else
        std::fprintf(stderr, "no device node: mknod needs the right to make one\n");
    for (const QString& target : targets) {
        struct stat old {};
        // Type, permissions and inode are compared before and after, because saving by rename
        // would put a new file in place of the fifo or node and change the inode.
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &old), 0);
        const RunResult result =
            run(hostArgs() + std::vector<std::string>{"-o", target.toStdString()} + withFile({}));
        EXPECT_EQ(result.exitCode, 7) << result.err;
        EXPECT_NE(result.err.find("Cannot Create file " + target.toStdString() + ": not a regular file"),
                  std::string::npos)
            << result.err;
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
        EXPECT_EQ(now.st_mode, old.st_mode) << target.toStdString();
        EXPECT_EQ(now.st_ino, old.st_ino) << target.toStdString();
    }
    EXPECT_EQ(importCalls(), 0);
    // Not even a sign-on was sent, so the output is checked before the program talks to the host.
    EXPECT_EQ(host->server().rawRequests().size(), 0u);
}

TEST_F(TarvikImportTest, OutThroughASymbolicLinkWritesItsTargetAndKeepsTheLinkAndTheFilesBits) {
    const QString target = dir.filePath(QStringLiteral("target.csv"));
    ASSERT_TRUE(QFile::copy(file, target));
    // Set explicitly so that a target replaced by a newly made file with default permissions would
    // show.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    if (::geteuid() == 0) {
        // Only root may give a file away, so owner and group are changed, and checked at the end,
        // only when the test runs as root.
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 1, 1), 0);
    }
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_TRUE(QFile::link(target, link));
    const RunResult result =
        run(hostArgs() + std::vector<std::string>{"-o", link.toStdString()} + withFile({}));
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The file behind the link takes the statuses. Renaming a finished file onto the link's own
    // path would turn the link into a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(statuses(readBytes(target)), kSampleVerdicts);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    if (::geteuid() == 0) {
        EXPECT_EQ(now.st_uid, 1u);
        EXPECT_EQ(now.st_gid, 1u);
    }
}

TEST_F(TarvikImportTest, HelpAndVersion) {
    const RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with position 0 can match only at the beginning, so this tests how the help starts
    // without searching the rest of it.
    EXPECT_EQ(help.out.rfind("Usage: tarvik-import [OPTIONS] [-o OUT] FILE\n", 0), 0u);
    EXPECT_NE(help.out.find("-s, --server HOST"), std::string::npos);
    const RunResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tarvik-import " TARVIK_VERSION "\n");
}

// Several sessions at once: the one-session run's records, verdicts and end, over K connections.

// Entries that do not depend on each other, whatever order the host gets them in: five patients
// on each wait-list type, and with refusals, FALLOW,ROBIN (on no list) refused for a different
// reason each time and a patient the host does not know; a record imported already sits in the
// middle.
QByteArray independentRecords(bool withRefusals) {
    // Makes 5 patients on 4 types, 20 records, and one marked as success. With refusals there are
    // 5 more, the four below and the unknown patient. A run therefore has 20 or 25 records to
    // send, numbers the tests below rely on.
    const char* const patients[] = {"ALDEN,MARA", "BRISK,TOMAS", "CORVEN,ILSA", "DUNMORE,PELL",
                                    "EVERLY,SANNE"};
    const char* const modifiers[] = {"RED TEAM", "BLUE TEAM NURSE", "CARDIOLOGY", "SKIN CARE CLINIC"};
    // In order: an unknown institution, a type out of range, an unknown team and an impossible
    // date. One goes in after the third patient of each type, so refusals are spread between
    // records that can be stored.
    const char* const refusals[] = {"\"FALLOW,ROBIN\",TARVIK EAST,1,RED TEAM,01/20/2027,\r\n",
                                    "\"FALLOW,ROBIN\",TARVIK MAIN,5,RED TEAM,01/20/2027,\r\n",
                                    "\"FALLOW,ROBIN\",TARVIK MAIN,1,PURPLE TEAM,01/20/2027,\r\n",
                                    "\"FALLOW,ROBIN\",TARVIK MAIN,3,CARDIOLOGY,13/45/2027,\r\n"};
    QByteArray bytes;
    for (int type = 1; type <= 4; ++type) {
        for (int patient = 0; patient < 5; ++patient) {
            bytes += QByteArray("\"") + patients[patient] + "\",TARVIK MAIN," + QByteArray::number(type) +
                     "," + modifiers[type - 1] + ",01/15/2027,\r\n";
            if (withRefusals && patient == 2)
                bytes += refusals[type - 1];
        }
        // The finished record stands between types 2 and 3, so sessions have to step over it in
        // the middle of the work and not just at an end.
        if (type == 2)
            bytes += "\"FALLOW,ROBIN\",TARVIK NORTH CLINIC,4,NORTH EYE CLINIC,2027-02-01,success\r\n";
    }
    if (withRefusals)
        bytes += "\"SMITH,JOHN\",TARVIK MAIN,1,RED TEAM,01/20/2027,\r\n";
    return bytes;
}

// What the host holds, as the pieces it received: the same whoever sent them and when.
std::multiset<std::string> entriesOf(tarvikhost::SimulatedHost& host) {
    // A multiset ignores the order in which sessions delivered the entries but keeps duplicates,
    // so a record stored twice makes the comparison fail.
    std::multiset<std::string> entries;
    for (const tarvikhost::WaitListEntry& entry : host.store().waitListEntries()) {
        std::string pieces;
        for (const std::string& piece : entry.pieces)
            pieces += piece + "^";
        entries.insert(pieces);
    }
    return entries;
}

std::vector<std::string> importRequests(tarvikhost::SimulatedHost& host) {
    std::vector<std::string> calls;
    for (const std::string& request : host.server().rawRequests())
        if (request.find(kImport) != std::string::npos)
            calls.push_back(request);
    return calls;
}

bool sentOnce(const std::vector<std::string>& calls) {
    // A set drops repeats, so the sizes agree only if no request was made twice. That holds for
    // independentRecords, whose records all differ; the sample repeats its first record and cannot
    // be checked this way.
    return std::set<std::string>(calls.begin(), calls.end()).size() == calls.size();
}

// Records that got a status from this run: all but the one imported already.
int withNewStatus(const std::vector<std::string>& saved) {
    // The 1 taken off is the record that was a success from the start, so this fits only files
    // made by independentRecords. Blank statuses are recognised by the space at the end of the
    // line.
    return static_cast<int>(std::count_if(saved.begin(), saved.end(),
                                          [](const std::string& line) { return line.back() != ' '; })) -
           1;
}

struct SessionsFile {
    const char* name;
    bool sample; // else independentRecords(true)
};

void PrintTo(const SessionsFile& c, std::ostream* os) {
    *os << c.name;
}

class TarvikImportSessionsTest : public TarvikImportTest,
                                 public ::testing::WithParamInterface<SessionsFile> {};

TEST_P(TarvikImportSessionsTest, FourSessionsEndAsOneDoesRecordByRecord) {
    if (!GetParam().sample)
        writeFile(independentRecords(true));
    const QString fourFile = dir.filePath(QStringLiteral("four.csv"));
    // Copied before the first run, which saves its statuses into file; both runs must start from
    // the same records.
    ASSERT_TRUE(QFile::copy(file, fourFile));
    // A host and store of its own from the same seed, so entries stored by the run with one
    // session do not make the second run's records count as already waiting.
    tarviktest::LoopbackHost fourHost(TARVIK_SOURCE_DIR "/host/data/demo-seed.json");
    ASSERT_TRUE(fourHost.listen()) << fourHost->server().errorString();

    const RunResult one = run(hostArgs() + withFile({"--connections", "1"}));
    const RunResult four = run({"-s", "127.0.0.1", "-p", std::to_string(fourHost->server().port()),
                                "--connections", "4", fourFile.toStdString()});
    EXPECT_EQ(four.exitCode, one.exitCode) << four.err;
    EXPECT_EQ(statuses(readBytes(fourFile)), statuses(readBytes(file)));
    // Stricter than the statuses: order, quoting and line ends must not depend on which session
    // got which record.
    EXPECT_EQ(readBytes(fourFile), readBytes(file));
    EXPECT_EQ(entriesOf(*fourHost), entriesOf(*host));
    // Two empty stores would be equal as well, so this makes sure that something was imported.
    EXPECT_FALSE(entriesOf(*fourHost).empty());
    ASSERT_FALSE(four.errLines().empty());
    EXPECT_EQ(four.errLines().back(), one.errLines().back());
    EXPECT_EQ(importRequests(*fourHost).size(), importRequests(*host).size());
    // One connection for each session asked for, which shows that the work was really shared out
    // and not done over a single one.
    EXPECT_EQ(fourHost->server().connectionsServed(), 4);
    EXPECT_FALSE(QFile::exists(fourFile + QStringLiteral(".tarvik-journal")));
}

INSTANTIATE_TEST_SUITE_P(Files, TarvikImportSessionsTest,
                         ::testing::Values(SessionsFile{"SampleFile", true},
                                           SessionsFile{"RefusalsAndASuccessInTheMiddle", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TarvikImportTest, SigtermStopsEverySessionAfterItsCallAndLosesNoVerdict) {
    writeFile(independentRecords(true));
    const int before = storedEntries();
    ReplyFault slow;
    slow.kind = ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(200);
    host->server().setProcedureFault(kImport, slow);

    QProcess process;
    // With four sessions any record may be reported first, so the test waits for the beginning of
    // a progress line and not for a certain number.
    const QByteArray err = startUntil(process, hostArgs() + withFile({"--connections", "4"}), "record ");
    ASSERT_TRUE(err.contains("record ")) << err.toStdString();
    process.terminate();
    RunResult result = finish(process);
    result.err = err.toStdString() + result.err;

    EXPECT_EQ(result.exitCode, 128 + SIGTERM) << result.err;
    const auto saved = statuses(readBytes(file));
    const auto calls = importRequests(*host);
    EXPECT_TRUE(sentOnce(calls));
    // Every call under way at the signal was answered and its verdict kept.
    EXPECT_EQ(withNewStatus(saved), static_cast<int>(calls.size()));
    EXPECT_EQ(count(saved, kNotKnown), 0);
    EXPECT_GE(calls.size(), 1u);
    // There are 25 records to send, so fewer requests mean that sessions took no new record after
    // the signal.
    EXPECT_LT(calls.size(), 25u) << "the run went on after the signal";
    // One success was in the file before the run and is taken off; the rest must match what the
    // host's store gained.
    EXPECT_EQ(count(saved, "=> success") - 1, storedEntries() - before);
    EXPECT_FALSE(QFile::exists(journal()));
}

TEST_F(TarvikImportTest, WrongCodesOnFourSessionsFailOnceAndLockNobodyOut) {
    const QByteArray before = readBytes(file);
    const RunResult wrong = run(hostArgs() + withFile({"--connections", "4"}), kDemoAccess, "WRONG1234!");
    EXPECT_EQ(wrong.exitCode, 4) << wrong.err;
    // The codes are tried on one connection and the other three are not opened after a refusal.
    // Four failed sign-ons from one mistyped code could count against the account at the host.
    EXPECT_EQ(count(wrong.errLines(), "Sign-on was not completed."), 1) << wrong.err;
    EXPECT_EQ(host->server().connectionsServed(), 1);
    EXPECT_EQ(readBytes(file), before);

    // The same access code with the right verify code must still be accepted by the same host.
    const RunResult right = run(hostArgs() + withFile({"--connections", "4"}));
    EXPECT_EQ(right.exitCode, 1) << right.err;
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
}

// The host stores the record, then the connection breaks in the middle of its reply: once (the
// other sessions go on) or for every call from then on (no session is left).
struct CutCase {
    const char* name;
    // How many replies are cut: 1 costs one session its connection, and -1 cuts every import reply
    // from then on until all four sessions are gone.
    int times;
    int exitCode;
    // Records left in doubt, one for each session lost while its call was under way: 1, or 4 when
    // no session remains.
    int notKnown;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class TarvikImportCutTest : public TarvikImportTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(TarvikImportCutTest, ARecordInFlightOnALostSessionIsNotKnown) {
    const CutCase& c = GetParam();
    writeFile(independentRecords(false));
    const int before = storedEntries();
    auto calls = std::make_shared<std::atomic<int>>(0);
    tarvikhost::SimulatedHost& served = *host;
    host->server().setProcedure(kImport, [&served, calls, c](const HostCall& call) {
        // The fault is set from inside the third call, so some records already have ordinary
        // verdicts when the first reply is cut.
        if (++*calls == 3) {
            ReplyFault cut;
            cut.kind = ReplyFault::Kind::CloseMidReply;
            cut.times = c.times;
            served.server().setProcedureFault(kImport, cut);
        }
        return served.handle(call);
    });

    const RunResult result = run(hostArgs() + withFile({"--connections", "4"}));
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    const auto saved = statuses(readBytes(file));
    const auto sent = importRequests(*host);
    EXPECT_TRUE(sentOnce(sent));
    EXPECT_EQ(withNewStatus(saved), static_cast<int>(sent.size()));
    EXPECT_EQ(count(saved, kNotKnown), c.notKnown) << result.err;
    // Those the host stored while their reply was lost are the ones not known.
    EXPECT_EQ(count(saved, "=> success") - 1 + c.notKnown, storedEntries() - before);
    // With a session left, the others take over and all 20 records are sent, the doubtful one only
    // once. With none left the run ends as a lost connection.
    if (c.exitCode == 6)
        EXPECT_NE(result.errLines().back().find("connection lost at record"), std::string::npos)
            << result.err;
    else
        EXPECT_EQ(sent.size(), 20u) << "the sessions left did not take every record";
    EXPECT_FALSE(QFile::exists(journal()));
}

INSTANTIATE_TEST_SUITE_P(Cuts, TarvikImportCutTest,
                         ::testing::Values(CutCase{"OneSessionTheOthersGoOn", 1, 1, 1},
                                           CutCase{"EverySessionABrokerError", -1, 6, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

const char* const kWorkbooks = TARVIK_SOURCE_DIR "/tests/data/workbooks/";

QByteArray sampleWorkbook(const char* name) {
    return readBytes(QLatin1String(kWorkbooks) + QLatin1String(name));
}

class TarvikImportWorkbookTest : public TarvikImportTest {
protected:
    // The workbook in place of the sample file; the import file its records go to.
    QString useWorkbook(const char* name) {
        // Keeps the extension from the last dot on: "sample-1904.xlsx" becomes "Wait list.xlsx".
        // Changing file redirects withFile, journal and the scan in finish to the workbook, and
        // the space in the name is tested along the way.
        file = dir.filePath(QStringLiteral("Wait list") + QLatin1String(std::strrchr(name, '.')));
        writeFile(sampleWorkbook(name));
        // The name the program is expected to derive from the workbook's: the extension gives way
        // to ".import.csv".
        return dir.filePath(QStringLiteral("Wait list.import.csv"));
    }
};

// --show, --dry-run and --check of a workbook print what they print for the text file.
TEST_F(TarvikImportWorkbookTest, EveryModeOfAWorkbookGivesWhatTheTextFileGives) {
    const auto outputs = [&](const std::vector<std::string>& mode) {
        // Only --check needs the host, to ask for its lists; the other two modes are run without
        // an address.
        std::vector<std::string> args = mode == std::vector<std::string>{"--check"} ? hostArgs() : std::vector<std::string>{};
        args.insert(args.end(), mode.begin(), mode.end());
        const RunResult result = run(withFile(args));
        return std::make_pair(result.exitCode, result.out);
    };
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--show"}, {"--dry-run"}, {"--check"}}) {
        const auto text = outputs(mode);
        for (const char* name : {"sample.xlsx", "sample-1904.xlsx", "sample.ods"}) {
            // useWorkbook points file at the workbook, so the path of the text file is put back
            // after each one. Otherwise the next mode would take its expected output from a
            // workbook too.
            const QString sampleCopy = file;
            useWorkbook(name);
            EXPECT_EQ(text, outputs(mode)) << name << " " << mode[0];
            file = sampleCopy;
        }
    }
}

TEST_F(TarvikImportWorkbookTest, SheetIsChosenByNameOrNumberAndAMissingOneIsNamedWithTheSheetsThereAre) {
    useWorkbook("sample.xlsx");
    const RunResult byNumber = run(withFile({"--show", "--sheet", "2"}));
    EXPECT_EQ(0, byNumber.exitCode) << byNumber.err;
    // Rows shorter than a record are filled up to six columns with empty texts, and a truth value
    // and a number come out as text.
    EXPECT_EQ("[\"Called\",\"NOT A RECORD\",\"\",\"\",\"\",\"\"]\n[\"TRUE\",\"2.5\",\"\",\"\",\"\",\"\"]\n", byNumber.out);
    EXPECT_EQ(byNumber.out, run(withFile({"--show", "--sheet", "Notes"})).out);
    const RunResult missing = run(withFile({"--show", "--sheet", "Archive"}));
    EXPECT_EQ(7, missing.exitCode);
    EXPECT_NE(missing.err.find(": The workbook has no sheet \"Archive\"; its sheets are \"Wait list\", \"Notes\"."),
              std::string::npos)
        << missing.err;
}

// The run's statuses go to an import file beside the workbook, named in the last line; the
// workbook keeps its bytes. A second run of the workbook would replace them and is refused; the
// import file goes on from where the run ended.
TEST_F(TarvikImportWorkbookTest, ARunSavesBesideTheWorkbookAndTheNextRunGoesOnFromThere) {
    const QString beside = useWorkbook("sample.ods");
    const RunResult first = run(withFile(hostArgs()));
    EXPECT_EQ(1, first.exitCode) << first.err;
    EXPECT_EQ(statuses(readBytes(beside)), kSampleVerdicts);
    EXPECT_EQ(sampleWorkbook("sample.ods"), readBytes(file));
    const std::vector<std::string> lines = first.errLines();
    ASSERT_GE(lines.size(), 2u);
    // A workbook run has one more line than a text run: the counts come last but one, and the
    // place of the saved records comes after them.
    EXPECT_EQ("10 Processed 4 Successful 6 Failed", lines[lines.size() - 2]);
    EXPECT_EQ("tarvik-import: the records and their statuses are saved to " + beside.toStdString() +
                  "; the workbook is left as it is",
              lines.back());
    EXPECT_FALSE(QFile::exists(journal()));

    const RunResult again = run(withFile(hostArgs()));
    EXPECT_EQ(7, again.exitCode);
    // The second run is refused before it sends anything: the host still has the 10 calls of the
    // first. Starting over from the workbook, which holds no statuses, would submit the finished
    // records again.
    EXPECT_NE(again.err.find(beside.toStdString() + " holds the statuses of an earlier run of this workbook"),
              std::string::npos)
        << again.err;
    EXPECT_EQ(10, importCalls());

    // Going on means naming the import file instead of the workbook; it carries the statuses, so
    // only the 6 failures are sent.
    file = beside;
    const RunResult resumed = run(withFile(hostArgs()));
    EXPECT_EQ("6 Processed 0 Successful 6 Failed", resumed.errLines().back());
    EXPECT_EQ(statuses(readBytes(beside)), kSampleVerdicts);
}

// The reject file holds the records left to fix with their statuses; the summary counts them by
// reason, the record's own values in brackets so that refusals of one kind count together.
TEST_F(TarvikImportTest, RejectsAndSummaryTellWhatIsLeftToFixByReason) {
    const QString rejects = dir.filePath(QStringLiteral("rejects.csv"));
    const RunResult result = run(hostArgs() + withFile({"--rejects", rejects.toStdString(), "--summary", "json"}));
    EXPECT_EQ(1, result.exitCode) << result.err;
    std::vector<std::string> left;
    for (const std::string& line : kSampleVerdicts)
        if (line.find("=> success") == std::string::npos)
            left.push_back(line);
    // Expected are the sample's verdicts without the successes, in the same order, so the reject
    // file is itself an import file with the remaining work.
    EXPECT_EQ(left, statuses(readBytes(rejects)));
    // The summary is one line of JSON, so a script can read it as such; the progress and the
    // counts stay on standard error.
    ASSERT_EQ(1, std::count(result.out.begin(), result.out.end(), '\n')) << result.out;
    const QJsonDocument summary = QJsonDocument::fromJson(QByteArray::fromStdString(result.out));
    ASSERT_TRUE(summary.isObject()) << result.out;
    // Compared as text up to the list, because the order of the members is part of what is checked
    // and a parsed QJsonObject does not keep it.
    EXPECT_EQ("{\"processed\":10,\"successful\":4,\"failed\":6,\"records\":10,\"imported\":4,\"not_imported\":6,"
              "\"reasons\":[",
              result.out.substr(0, result.out.find('[') + 1));
    QStringList reasons;
    for (const QJsonValue& reason : summary.object().value(QStringLiteral("reasons")).toArray())
        reasons << reason[QStringLiteral("reason")].toString() + QStringLiteral(": ") +
                       QString::number(reason[QStringLiteral("count")].toInt());
    // Six failures with six different reasons, so each count is 1 and together they give the
    // "failed" number above. A column's name in brackets takes the place of the record's value;
    // with the value left in, two unknown patients would be two reasons.
    EXPECT_EQ((QStringList{
                  QStringLiteral("Failed - Desired date [DESIRED DATE] is not a date; use MM/DD/YYYY or YYYY-MM-DD: 1"),
                  QStringLiteral("Failed - Institution [INSTITUTION] not found: 1"),
                  QStringLiteral("Failed - Patient [PATIENT] is already waiting for wait list type 1 (Kessin Team "
                                 "Assignment), [TYPE MODIFIER]: 1"),
                  QStringLiteral("Failed - Patient [PATIENT] not found: 1"),
                  QStringLiteral("Failed - Type modifier [TYPE MODIFIER] is not a known team (wait list type 1): 1"),
                  QStringLiteral("Failed - Wait list type must be 1, 2, 3 or 4: 1"),
              }),
              reasons);
    // --show sends nothing and so has no verdicts to sort out; asking for a reject file with it is
    // a misuse of the command line.
    const RunResult misuse = run(withFile({"--show", "--rejects", rejects.toStdString()}));
    EXPECT_EQ(2, misuse.exitCode);
}

// Two programs on one file: while one run has it, a second is told who, sends nothing and writes
// nothing; the first one's journal is not taken for an interrupted run's.
TEST_F(TarvikImportTest, ASecondRunOnTheSameFileIsToldWhoHasIt) {
    const QByteArray old = readBytes(file);
    RecordTable table;
    ImportDocument first(table); // this test program has the file, as a window or a first job would
    // Opening for editing is what claims the file, and the claim lasts until close. It is held by
    // this process, so the message to the second program must carry this test's process id.
    ASSERT_TRUE(first.open(file, ImportDocument::Access::Edit).ok());
    const RunResult second = run(hostArgs() + withFile({}));
    EXPECT_EQ(second.exitCode, 11) << second.err;
    EXPECT_NE(second.err.find(" is in use by "), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << second.err;
    EXPECT_EQ(importCalls(), 0);
    EXPECT_EQ(readBytes(file), old);
    EXPECT_FALSE(QFile::exists(journal()));
    first.close();
    // The lock file goes with the claim; the run after it then gets the file and ends like any
    // other run on the sample.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".tarvik-lock")));
    EXPECT_EQ(run(hostArgs() + withFile({})).exitCode, 1);
    EXPECT_EQ(statuses(readBytes(file)), kSampleVerdicts);
}

// A run that could not connect sent nothing: nothing is left beside the file.
TEST_F(TarvikImportTest, ARunThatCouldNotConnectLeavesNothingBesideTheFile) {
    const RunResult result =
        run(withFile({"-s", "127.0.0.1", "-p", std::to_string(brokertest::closedPort())}));
    EXPECT_EQ(result.exitCode, 3) << result.err;
    // The pattern wants a dot after the file's name, so it matches a journal or a lock beside the
    // file but not the file itself. Hidden and System widen the listing so that no leftover
    // escapes it.
    EXPECT_EQ(QDir(dir.path()).entryList({QFileInfo(file).fileName() + QStringLiteral(".*")},
                                         QDir::Files | QDir::Hidden | QDir::System),
              QStringList());
}

// What stands in the journal's place and is not this account's regular file: --show neither waits
// on it nor reads it, names it, and leaves it; a run sends nothing.
struct PlantedBeside {
    const char* name;
    // A plain function pointer, enough for lambdas that capture nothing; the journal's path is
    // passed in because it is known only once the fixture is set up.
    void (*plant)(const QString& journal);
};

class TarvikImportPlantedTest : public TarvikImportTest, public ::testing::WithParamInterface<PlantedBeside> {};

TEST_P(TarvikImportPlantedTest, IsNamedNeverAppliedAndLeftAlone) {
    GetParam().plant(journal());
    const RunResult shown = run({"--show", file.toStdString()});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.err.find("was not applied and is left alone"), std::string::npos) << shown.err;
    // No record may show a success, since the sample has none before a run; one here would have
    // come from the planted journal.
    EXPECT_EQ(count({shown.out}, "success"), 0);
    const RunResult again = run(hostArgs() + withFile({}));
    // A run needs the journal's place to note what it sends, so with something foreign there it
    // stops with exit code 9 before the first record.
    EXPECT_EQ(again.exitCode, 9) << again.err;
    EXPECT_EQ(importCalls(), 0);
    // exists follows links and says no for a dangling one, so the link itself is asked about
    // first.
    EXPECT_TRUE(QFileInfo(journal()).isSymLink() || QFileInfo::exists(journal()));
}

// Opening a fifo for reading can wait for a writer that never comes, and reading /dev/zero never
// reaches an end, so the program has to look at the kind of file before it reads. Creating a file
// through the dangling link would make its target in a place chosen by the link.
INSTANTIATE_TEST_SUITE_P(
    Journals, TarvikImportPlantedTest,
    ::testing::Values(
        PlantedBeside{"Fifo",
                      [](const QString& at) { ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0); }},
        PlantedBeside{"LinkToDevZero",
                      [](const QString& at) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), at)); }},
        PlantedBeside{"DanglingLink",
                      [](const QString& at) {
                          ASSERT_TRUE(QFile::link(at + QStringLiteral(".made-through-link"), at));
                      }},
        // In a shared folder, a journal of another account claiming success for every record.
        PlantedBeside{"OfTheAccountNobody",
                      [](const QString& at) {
                          const passwd* nobody = ::getpwnam("nobody");
                          if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
                              GTEST_SKIP() << "gives the journal to the account nobody, which needs root";
                          QFile out(at);
                          ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                          out.write("tarvik-journal 1 " + QFileInfo(at).absolutePath().toUtf8() + "\n");
                          out.close();
                          ASSERT_EQ(::chown(QFile::encodeName(at).constData(), nobody->pw_uid, nobody->pw_gid), 0);
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// --check shows a record that swallowed the next one (two records on one line).
TEST_F(TarvikImportTest, CheckFlagsFieldsPastTheColumns) {
    // The line has 11 fields. The second patient lands in the sixth, the status column, and five
    // more lie past the last one; without this check the second record would go missing unnoticed.
    writeFile("\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\"BRISK,TOMAS\",TARVIK MAIN,1,RED TEAM,,\r\n");
    const RunResult checked = run(hostArgs() + withFile({"--check"}));
    EXPECT_EQ(checked.exitCode, 10) << checked.err;
    EXPECT_NE(checked.out.find("record 1, "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("more fields than the 6 columns"), std::string::npos) << checked.out;
}

} // namespace
