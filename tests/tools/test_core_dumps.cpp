// Each program that holds sign-on codes or a key, killed with SIGABRT while it holds them and with
// cores allowed, leaves no core behind; with the developer switch it leaves one, which shows that
// this machine writes cores where the test looks, so that the first check means something.
#include "CoreDumps.h"
#include "SimulatedHost.h"
#include "WireConstants.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const std::string kAccess = "DEMO1234";
const std::string kVerify = "DEMO1234!";

std::string readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// The text as the toolkit holds it: UTF-16, little-endian.
std::string utf16(const std::string& text) {
    std::string wide;
    for (const char c : text)
        wide += std::string{c, '\0'};
    return wide;
}

// Whether the kernel writes a core into the working folder of the process: a pattern without a
// folder or a pipe names a file there.
bool coresGoToTheWorkingFolder() {
    const std::string pattern = readAll(QStringLiteral("/proc/sys/kernel/core_pattern"));
    return !pattern.empty() && pattern[0] != '|' && pattern.find('/') == std::string::npos;
}

// What one program needs to run until it holds its secrets.
struct Program {
    QString path;
    QStringList arguments;
    QStringList environment;             // NAME=VALUE entries added
    std::function<bool()> holdsSecrets; // true once it has read its codes or key
    std::vector<std::string> secrets;    // bytes no core may hold
};

class CoreDumpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (!coresGoToTheWorkingFolder())
            GTEST_SKIP() << "cores go where this test cannot look: "
                         << readAll(QStringLiteral("/proc/sys/kernel/core_pattern"));
        host = std::make_unique<tarvikhost::SimulatedHost>(TARVIK_SOURCE_DIR "/host/data/demo-seed.json",
                                                           dir.filePath(QStringLiteral("host.db")).toStdString());
        holdCalls();
        ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
        key = dir.filePath(QStringLiteral("sso.key"));
        ASSERT_EQ(0, QProcess::execute(QStringLiteral(TARVIK_AUTHPROXY_PROGRAM), {QStringLiteral("--new-key"), key}));
        keyText = QString::fromStdString(readAll(key)).trimmed().toStdString();
    }
    void TearDown() override {
        if (host)
            host->server().releaseHeldReplies();
    }

    // A call after the sign-on waits for the host: the program holds its codes meanwhile.
    void holdCalls() {
        tarvikhost::ReplyFault hold;
        hold.kind = tarvikhost::ReplyFault::Kind::Hold;
        host->server().setProcedureFault(kWaitListImportProcedure, hold);
        host->server().setProcedureFault(kInstitutionsProcedure, hold);
    }
    QString port() const { return QString::number(host->server().port()); }
    bool callHeld() const { return host->server().heldReplies() > 0; }
    // True once the program has printed a line that begins with prefix.
    static std::function<bool()> printed(QProcess& process, const char* prefix) {
        return [&process, prefix, seen = std::make_shared<QByteArray>()] {
            *seen += process.readAllStandardOutput();
            return seen->contains(prefix);
        };
    }

    // Runs the program in a folder of its own with cores allowed until it holds its secrets,
    // kills it with SIGABRT and returns the cores in that folder.
    QStringList coresAfterAbort(QProcess& process, const Program& program, const QString& folder,
                                             bool allowCores) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QString::fromLatin1(kAllowCoreDumpsVariable));
        if (allowCores)
            env.insert(QString::fromLatin1(kAllowCoreDumpsVariable), QStringLiteral("1"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/user"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), folder + QStringLiteral("/machine"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const QString& entry : program.environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        process.setChildProcessModifier([] {
            const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &unlimited);
        });
        process.start(program.path, program.arguments);
        EXPECT_TRUE(process.waitForStarted());
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (!program.holdsSecrets() && std::chrono::steady_clock::now() < giveUp &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(20);
        }
        EXPECT_TRUE(program.holdsSecrets()) << "never got as far as holding its secrets; stderr: "
                                            << process.readAllStandardError().toStdString();
        ::kill(pid_t(process.processId()), SIGABRT);
        EXPECT_TRUE(process.waitForFinished(20000));
        QStringList cores;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files))
            cores << folder + QLatin1Char('/') + name;
        return cores;
    }

    // The program as make builds it for a process and its folder: first with cores allowed by
    // the switch, then as it runs by default.
    void expectNoCore(const std::function<Program(QProcess&, const QString& folder)>& make) {
        const QString allowed = dir.filePath(QStringLiteral("allowed"));
        const QString byDefault = dir.filePath(QStringLiteral("default"));
        QDir().mkpath(allowed);
        QDir().mkpath(byDefault);
        {
            QProcess process;
            if (coresAfterAbort(process, make(process, allowed), allowed, true).isEmpty())
                GTEST_SKIP() << "no core is written here even when the program allows it";
        }
        host->server().releaseHeldReplies();
        while (host->server().heldReplies() > 0)
            std::this_thread::sleep_for(10ms);
        holdCalls();
        QProcess process;
        const Program program = make(process, byDefault);
        const QStringList cores = coresAfterAbort(process, program, byDefault, false);
        EXPECT_TRUE(cores.isEmpty()) << "a core was written";
        for (const QString& core : cores) {
            const std::string bytes = readAll(core);
            for (const std::string& secret : program.secrets)
                EXPECT_EQ(std::string::npos, bytes.find(secret)) << "a secret is in the core";
        }
    }

    QTemporaryDir dir;
    std::unique_ptr<tarvikhost::SimulatedHost> host;
    QString key;
    std::string keyText;
};

TEST_F(CoreDumpTest, TarvikImportInItsFirstCall) {
    const QString file = dir.filePath(QStringLiteral("import.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"), file));
    expectNoCore([&](QProcess&, const QString&) {
        return Program{QStringLiteral(TARVIK_IMPORT_PROGRAM),
                       {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port(), file},
                       {QString::fromStdString("TARVIK_ACCESS_CODE=" + kAccess),
                        QString::fromStdString("TARVIK_VERIFY_CODE=" + kVerify)},
                       [this] { return callHeld(); },
                       {kAccess, kVerify, utf16(kAccess), utf16(kVerify)}};
    });
}

TEST_F(CoreDumpTest, TarvikRpcInItsCall) {
    expectNoCore([&](QProcess&, const QString&) {
        return Program{QStringLiteral(TARVIK_RPC_PROGRAM),
                       {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), port(),
                        QStringLiteral("-c"), QStringLiteral("RQ WAIT LIST GUI"),
                        QString::fromLatin1(kInstitutionsProcedure)},
                       {QString::fromStdString("TARVIK_ACCESS_CODE=" + kAccess),
                        QString::fromStdString("TARVIK_VERIFY_CODE=" + kVerify)},
                       [this] { return callHeld(); },
                       {kAccess, kVerify, utf16(kAccess), utf16(kVerify)}};
    });
}

TEST_F(CoreDumpTest, TarvikAuthProxyListening) {
    expectNoCore([&](QProcess& process, const QString& folder) {
        const QString socket = folder + QStringLiteral("/proxy.socket");
        return Program{QStringLiteral(TARVIK_AUTHPROXY_PROGRAM),
                       {QStringLiteral("--key"), key, QStringLiteral("--socket"), socket},
                       {},
                       printed(process, "tarvik-authproxy listening on "),
                       {keyText}};
    });
}

TEST_F(CoreDumpTest, TarvikHostWithItsKey) {
    expectNoCore([&](QProcess& process, const QString& folder) {
        return Program{QStringLiteral(TARVIK_HOST_PROGRAM),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                        folder + QStringLiteral("/host.db"), QStringLiteral("--single-sign-on"), key},
                       {},
                       printed(process, "tarvik-host listening on "),
                       {keyText}};
    });
}

// The desktop tool is not signed on here (nothing types into its windows offscreen): the check is
// that it writes no core at all, which keeps the codes its sign-on window is given out of one.
TEST_F(CoreDumpTest, TarvikAtItsServerChoice) {
    expectNoCore([&](QProcess&, const QString& folder) {
        return Program{QStringLiteral(TARVIK_APP_PROGRAM),
                       {},
                       {},
                       [folder] {
                           // The server choice writes its default entry when it opens.
                           return !QDir(folder + QStringLiteral("/user")).isEmpty() ||
                                  !QDir(folder + QStringLiteral("/machine")).isEmpty();
                       },
                       {}};
    });
}

} // namespace
