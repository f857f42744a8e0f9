// The whole road with the real programs: tarvik-host started for single sign-on and
// tarvik-authproxy with a fresh key. The first sign-on asks to create the mapping, signs on with
// typed codes and maps the account; the next one signs on without the sign-on window.
#include "AuthProxyLink.h"
#include "SignonUi.h"
#include "SingleSignOnScope.h"
#include "Trpcb.h"

#include "../signon/test_signon_support.h"
#include "../support/ProgramOutput.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace ssotest {
namespace {

using signontest::ModalScript;

// Asks the program to end and kills it only if it is still running after five seconds. The wait
// also means that output read afterwards holds what the program wrote up to its end.
void stop(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(5000))
        program.kill();
}

// A host the proxy cannot reach gives a reason of several lines (the broker's error); the reply
// is still one line, with the whole reason.
TEST(AuthProxyProgramTest, AReasonOfSeveralLinesArrivesAsOneLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.filePath(QStringLiteral("sso.key"));
    // The program writes the key file itself. QProcess::execute waits for it to end and returns
    // its exit code, so after a 0 the key can be used.
    ASSERT_EQ(0, QProcess::execute(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--new-key"), key}));
    TcpSocket closed; // bound, never listening: a connect to it is refused
    std::string address;
    std::uint16_t closedPort = 0;
    // Port 0 lets the system choose a free port, and localAddress reads back which one it was. The
    // socket stays bound for the whole test, so no other program can start listening there.
    ASSERT_TRUE(closed.create() && closed.bind("127.0.0.1", 0) && closed.localAddress(address, closedPort));
    const QString socket = dir.filePath(QStringLiteral("proxy.socket"));
    QProcess proxy;
    proxy.start(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--key"), key, QStringLiteral("--socket"), socket});
    // Connecting before the proxy reports that it listens would be a race with its start.
    waitForLine(proxy, QStringLiteral("tarvik-authproxy listening on "));

    sso::Link link = sso::Link::connectLocal(socket.toStdString());
    link.writeLine(sso::kGetTokenCommand + std::string("127.0.0.1,") + std::to_string(closedPort),
                   std::chrono::seconds(5));
    const std::optional<std::string> reply = link.readLine(std::chrono::seconds(15));
    // The second read is expected to bring nothing. Had a line break of the reason gone through
    // unchanged, the rest of the reason would arrive here as another line.
    const std::optional<std::string> more = link.readLine(std::chrono::seconds(15));
    // Stopped before the assertions, because a failed ASSERT_TRUE leaves the test at once.
    stop(proxy);
    ASSERT_TRUE(reply);
    // rfind with position 0 tests whether the reply starts with this text; the result is 0 only
    // then.
    EXPECT_EQ(0u, reply->rfind("-1^The host could not be asked about the mapping: Error encountered.", 0)) << *reply;
    EXPECT_NE(std::string::npos, reply->find("Function was: connect")) << *reply;
    EXPECT_NE(std::string::npos, reply->find("WSAECONNREFUSED")) << *reply;
    EXPECT_EQ(std::string::npos, reply->find('\r')) << *reply;
    EXPECT_FALSE(more) << "a second line: " << *more;
}

// Runs the host and the proxy as separate processes that share one key file, while the client side
// runs in the test itself with a registry in memory and scripted windows. Each test gets a fresh
// directory, key and host database, so no account mapping carries over.
class SsoProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        // Child processes take over the environment when they start, so the directory has to be
        // changed before either program is launched.
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
        Registry::install(&registry);
        Dialogs::install(&dialogs);
        const QString key = dir.filePath(QStringLiteral("sso.key"));
        ASSERT_EQ(
            0, QProcess::execute(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--new-key"), key}));

        // Keeps standard error apart from standard output, so the log a test reads at the end is
        // not mixed with other output.
        host.setProcessChannelMode(QProcess::SeparateChannels);
        host.start(QStringLiteral(TARVIK_HOST_BIN),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"),
                    QStringLiteral(TARVIK_TEST_DATA "/host-seed.json"), QStringLiteral("--db"),
                    dir.filePath(QStringLiteral("host.db")), QStringLiteral("--single-sign-on"), key,
                    QStringLiteral("--auth-proxy"), QString::fromStdString(thisComputerName())});
        const std::string address = waitForLine(host, QStringLiteral("tarvik-host listening on "));
        // Port 0 made the host choose its port, so it is taken from the line the host prints: what
        // follows the last colon, 40123 for an address ending in ":40123".
        port = std::stoi(address.substr(address.rfind(':') + 1));

        proxy.start(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--key"), key});
        waitForLine(proxy, QStringLiteral("tarvik-authproxy listening on "));
    }
    void TearDown() override {
        // The programs end before the client's seams are taken away and the environment is put
        // back.
        stop(proxy);
        stop(host);
        Dialogs::install(nullptr);
        Registry::install(nullptr);
        qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);
    }

    // Makes one sign-on with a new broker and checks that the script's windows all came and no
    // others. An exception is recorded as a failure rather than passed on, so the script checks
    // still run and show how far the sign-on got.
    bool connect(ModalScript& script) {
        TRPCBroker broker;
        broker.setServer("127.0.0.1");
        broker.ListenerPort = port;
        try {
            broker.setConnected(true);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_TRUE(script.finished());
        // The text after << is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(script.unexpected.empty()) << script.unexpected.front();
        return broker.Connected();
    }

    // Declared first and so destroyed last: the directory outlives the two processes that use
    // files in it.
    QTemporaryDir dir;
    QByteArray savedRuntimeDir;
    MemoryRegistry registry;
    signontest::RecordingDialogs dialogs{signontest::RecordingDialogs::Unscripted::YesToQuestions};
    SignonUiScope signonWindows;
    SingleSignOnScope singleSignOn;
    QProcess host;
    QProcess proxy;
    int port = 0;
};

// A socket path that names some other file (a slip in --socket) is refused, and the file kept.
TEST(AuthProxyProgramTest, SocketPathNamingAFileLeavesTheFileAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString key = dir.filePath(QStringLiteral("sso.key"));
    ASSERT_EQ(0, QProcess::execute(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--new-key"), key}));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    {
        // The inner block closes the file, so its text is on disk before the proxy starts.
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    QProcess proxy;
    proxy.start(QStringLiteral(TARVIK_AUTHPROXY_BIN),
                {QStringLiteral("--key"), key, QStringLiteral("--socket"), notes});
    // The proxy should give up by itself. If it doesn't, it is stopped here so that the checks
    // below still run and the exit code can be read.
    const bool ended = proxy.waitForFinished(5000);
    if (!ended)
        stop(proxy);
    EXPECT_TRUE(ended) << "the proxy took the file's place and listens there";
    EXPECT_NE(0, proxy.exitCode());
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the file is gone";
    EXPECT_EQ(QByteArray("keep me\n"), file.readAll());
}

TEST_F(SsoProcessesTest, FirstSignOnMapsTheAccountAndTheNextNeedsNoWindow) {
    {
        ModalScript script;
        // The windows are named in the order they must come. An empty handler expects its window
        // but does nothing to it.
        script.then("TfrmTimer", [](QDialog&) {})
            .then("TfrmConfirmMapping",
                  [](QDialog& window) { signontest::child<QPushButton>(window, "btnYES")->click(); })
            .then("TfrmSignon",
                  [](QDialog& window) {
                      signontest::typeInto(signontest::child<QLineEdit>(window, "accessCode"), "ONE12345");
                      signontest::typeInto(signontest::child<QLineEdit>(window, "verifyCode"), "ONEVERIFY1");
                      signontest::child<QPushButton>(window, "btnOk")->click();
                  })
            .then("TfrmSignonMsg", [](QDialog& window) { window.accept(); });
        EXPECT_TRUE(connect(script));
    }
    // Comparing the whole list also shows that no other message was given during the first
    // sign-on.
    EXPECT_EQ(
        std::vector<std::string>{"Your NT account has been mapped to your Torvo account - you will not be "
                                 "prompted for Torvo signon information for this system in the future"},
        dialogs.texts);

    std::string introText;
    {
        ModalScript script;
        // Neither the mapping question nor the sign-on window is in this script, so connect()
        // fails the test if one of them appears.
        script.then("TfrmTimer", [](QDialog&) {}).then("TfrmSignonMsg", [&introText](QDialog& window) {
            introText = signontest::child<TKQMRichEdit>(window, "mmoMsg")->Lines().at(0);
            window.accept();
        });
        EXPECT_TRUE(connect(script));
    }
    EXPECT_EQ("Test host", introText);
    // Still the one message from the first sign-on: the second neither mapped the account again
    // nor reported anything.
    EXPECT_EQ(1u, dialogs.texts.size()) << dialogs.texts.back();

    // The log is read only after the host has ended, so the search for a token covers its whole
    // run.
    stop(host);
    const std::string hostLog = host.readAllStandardError().toStdString();
    EXPECT_NE(std::string::npos, hostLog.find("signed on with a token")) << hostLog;
    EXPECT_EQ(std::string::npos, hostLog.find("TKN1.")) << "a token in the host's log";
    stop(proxy);
    EXPECT_EQ(std::string::npos, proxy.readAllStandardError().toStdString().find("TKN1."));
}

} // namespace
} // namespace ssotest
