// The session's proxy socket where other accounts could reach it: the client talks only to a
// proxy of its own account in a folder of its own, and the proxy removes or replaces nothing in
// a folder that is not its account's alone.
#include "AuthProxyLink.h"
#include "LocalAccount.h"
#include "Socket.h"
#include "test_sso_support.h"
#include "znesap_TLB.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace ssotest {
namespace {

using namespace std::chrono_literals;

class ProxySocketOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntimeDir); }

    std::string folder() const { return dir.path().toStdString(); }
    // The message with which the client refuses the session's proxy.
    std::string refusal() {
        try {
            Coznesap1::Create();
        } catch (const std::exception& e) {
            return e.what();
        }
        ADD_FAILURE() << "the client used the proxy";
        return {};
    }
    void openToEveryone() {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    QTemporaryDir dir;
    QByteArray savedRuntimeDir;
};

TEST_F(ProxySocketOwnerTest, TheSameAccountsProxyIsUsed) {
    FakeProxy proxy(sso::localProxySocketPath(), "0^Token issued^T^me");
    EXPECT_EQ("0^Token issued^T^me", Coznesap1::Create()->GetToken("127.0.0.1,9200"));
    EXPECT_EQ(std::vector<std::string>{"GetToken 127.0.0.1,9200"}, proxy.requests());
}

TEST_F(ProxySocketOwnerTest, AFolderOthersCanWriteIsRefusedAndNamed) {
    FakeProxy squatter(sso::localProxySocketPath(), "0^Token issued^FAKE^me");
    openToEveryone();
    const std::string message = refusal();
    EXPECT_NE(std::string::npos, message.find(folder())) << message;
    EXPECT_NE(std::string::npos, message.find("can be written by other accounts")) << message;
    EXPECT_TRUE(squatter.requests().empty());
}

// The account the squatter plays: the system's unprivileged one.
std::optional<uid_t> otherAccount() {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody || nobody->pw_uid == ::geteuid())
        return std::nullopt;
    return nobody->pw_uid;
}

TEST_F(ProxySocketOwnerTest, AListenerOfAnotherAccountIsRefusedAndHearsNothing) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "listening as another account needs root";
    const std::optional<uid_t> other = otherAccount();
    if (!other)
        GTEST_SKIP() << "no account 'nobody' to listen as";
    // The kernel names the account that called listen(): the socket file and folder are ours,
    // the listener is the other account's.
    LocalSocket squatter;
    ASSERT_TRUE(squatter.create());
    ASSERT_TRUE(squatter.bind(sso::localProxySocketPath()));
    ASSERT_EQ(0, ::seteuid(*other));
    const bool listening = squatter.listen(4);
    ASSERT_EQ(0, ::seteuid(0));
    ASSERT_TRUE(listening);

    const std::string message = refusal();
    EXPECT_NE(std::string::npos, message.find(sso::localProxySocketPath())) << message;
    EXPECT_NE(std::string::npos, message.find("served by the account nobody")) << message;
    const std::unique_ptr<LocalSocket> heard = squatter.accept(Deadline::after(5s));
    ASSERT_TRUE(heard);
    char byte = 0;
    EXPECT_EQ(0, heard->receive(&byte, 1, Deadline::after(5s))) << "the client sent its request";
}

// tarvik-authproxy in the session's folder; its exit code and what it said on standard error.
struct ProxyRun {
    int exitCode = -1;
    std::string errors;
};

ProxyRun runProxy(const QTemporaryDir& keys) {
    const QString key = keys.filePath(QStringLiteral("sso.key"));
    EXPECT_EQ(0, QProcess::execute(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--new-key"), key}));
    QProcess proxy;
    proxy.start(QStringLiteral(TARVIK_AUTHPROXY_BIN), {QStringLiteral("--key"), key});
    if (!proxy.waitForFinished(10000)) {
        proxy.kill();
        proxy.waitForFinished();
        ADD_FAILURE() << "the proxy took the socket's place and listens there";
    }
    return {proxy.exitCode(), proxy.readAllStandardError().toStdString()};
}

TEST_F(ProxySocketOwnerTest, TheProxyReplacesNothingInAFolderOthersCanWrite) {
    QTemporaryDir keys;
    ASSERT_TRUE(keys.isValid());
    LocalSocket stale; // a socket file nobody listens on, which the proxy would otherwise replace
    ASSERT_TRUE(stale.create());
    ASSERT_TRUE(stale.bind(sso::localProxySocketPath()));
    stale.close();
    openToEveryone();

    const ProxyRun run = runProxy(keys);
    EXPECT_NE(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.errors.find(folder())) << run.errors;
    EXPECT_TRUE(fileStatus(sso::localProxySocketPath()).isSocket) << "the file was removed";
}

TEST_F(ProxySocketOwnerTest, TheProxyLeavesASocketFileOfAnotherAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another account needs root";
    const std::optional<uid_t> other = otherAccount();
    if (!other)
        GTEST_SKIP() << "no account 'nobody' to own the file";
    QTemporaryDir keys;
    ASSERT_TRUE(keys.isValid());
    LocalSocket stale;
    ASSERT_TRUE(stale.create());
    ASSERT_TRUE(stale.bind(sso::localProxySocketPath()));
    stale.close();
    ASSERT_EQ(0, ::lchown(sso::localProxySocketPath().c_str(), *other, static_cast<gid_t>(-1)));

    const ProxyRun run = runProxy(keys);
    EXPECT_NE(0, run.exitCode);
    EXPECT_NE(std::string::npos, run.errors.find("belongs to another account")) << run.errors;
    EXPECT_EQ(*other, fileStatus(sso::localProxySocketPath()).owner) << "the file was replaced";
}

} // namespace
} // namespace ssotest
