// The network library: port texts, deadlines on the transport's clock, the stop signal, local
// sockets and the account the kernel names for their peer.
#include "Deadline.h"
#include "LocalAccount.h"
#include "PortText.h"
#include "Socket.h"
#include "StopSignal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The lowest port depends on the use: 1 to connect, 0 to listen, where 0 is allowed. An empty port
// means that the text is refused.
struct PortCase {
    const char* name;
    const char* text;
    int lowest;
    std::optional<int> port;
};

class PortTextTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortTextTest, TakesPlainDecimalPortsOnly) {
    const PortCase& row = GetParam();
    EXPECT_EQ(row.port, portFromText(row.text, row.lowest));
}

// The length of the text is bounded as well as its value: "09200" is taken as 9200, but
// "000009200" is refused although it stands for the same number. "99999999999999999999" is too
// large even for 64 bits, so it must be refused and not wrap round to some valid port.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortTextTest,
    ::testing::Values(PortCase{"Lowest", "1", 1, 1}, PortCase{"Highest", "65535", 1, 65535},
                      PortCase{"LeadingZeros", "09200", 1, 9200},
                      PortCase{"PastHighest", "65536", 1, std::nullopt},
                      PortCase{"Long", "000009200", 1, std::nullopt},
                      PortCase{"FarPastHighest", "99999999999999999999", 1, std::nullopt},
                      PortCase{"TrailingLetters", "12abc", 1, std::nullopt},
                      PortCase{"LeadingBlank", " 12", 1, std::nullopt},
                      PortCase{"TrailingBlank", "9200 ", 1, std::nullopt},
                      PortCase{"Plus", "+9200", 1, std::nullopt}, PortCase{"Negative", "-1", 0, std::nullopt},
                      PortCase{"Empty", "", 0, std::nullopt}, PortCase{"ZeroToConnect", "0", 1, std::nullopt},
                      PortCase{"ZeroToListen", "0", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock that moves only when the test moves it.
class ManualClock {
public:
    // The clock is installed for the whole process and removed by the destructor, so it lasts as
    // long as the object. Two must not overlap: the first to go would remove the clock for both. A
    // copy would do the same, hence the deleted copy operations.
    ManualClock() { TransportClock::install(&now); }
    ~ManualClock() { TransportClock::install(nullptr); }
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;
    static void advance(std::chrono::nanoseconds step) { current += step; }
    static TransportClock::time_point now() { return current; }

private:
    // The time is shared by all objects and is not set back between tests, so a test may rely on
    // differences only, never on a certain time.
    static inline TransportClock::time_point current{std::chrono::hours(1)};
};

struct RemainingCase {
    const char* name;
    std::chrono::nanoseconds left;
    int ms;
};

class DeadlineRemainingTest : public ::testing::TestWithParam<RemainingCase> {};

// One rule: a part of a millisecond counts as a whole one, so that no wait ends before its
// deadline and none spins on a zero wait while time is left.
TEST_P(DeadlineRemainingTest, RoundsWhatIsLeftUp) {
    // The clock has to be in place before the deadline is made, or the deadline would be reckoned
    // from a different clock than the one moved below.
    const ManualClock clock;
    const Deadline deadline = Deadline::after(10s);
    // Moves to the point where exactly the case's time is left: 9.999999999 s on for 1ns, and
    // 10.005 s on for -5ms, which is past the deadline.
    ManualClock::advance(10s - GetParam().left);
    EXPECT_EQ(GetParam().ms, deadline.remainingMs());
    EXPECT_EQ(GetParam().left <= 0ns, deadline.expired());
}

INSTANTIATE_TEST_SUITE_P(Left, DeadlineRemainingTest,
                         ::testing::Values(RemainingCase{"WholeSeconds", 2s, 2000},
                                           RemainingCase{"APartOfAMillisecond", 1ns, 1},
                                           RemainingCase{"JustOverAMillisecond", 1000001ns, 2},
                                           RemainingCase{"Due", 0ns, 0}, RemainingCase{"Past", -5ms, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeadlineTest, ASteadyDeadlineIsNotMovedByAnInstalledClock) {
    const Deadline steady = Deadline::steadyAfter(1h);
    const ManualClock clock;
    // Two hours would be past the one-hour deadline if it followed the installed clock.
    ManualClock::advance(2h);
    EXPECT_FALSE(steady.expired());
    EXPECT_FALSE(steady.onReplaceableClock());
}

class LocalSocketTest : public ::testing::Test {
protected:
    // A failed assertion or a skip here also keeps the test's body from running, so the tests can
    // count on a listening socket.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        // The error code is read right after the failed call, before another socket call can
        // replace it.
        const bool created = listener_.create();
        if (!created && lastSocketError() == 10047) // WSAEAFNOSUPPORT
            GTEST_SKIP() << "this system has no local (AF_UNIX) sockets: Windows before 10 (1803), or wine";
        ASSERT_TRUE(created);
        ASSERT_TRUE(listener_.bind(path()));
        ASSERT_TRUE(listener_.listen(4));
    }
    // The system allows a local socket's path only about a hundred bytes, and the temporary folder
    // takes up most of them; a longer name could make bind fail.
    std::string path() const { return folder_.filePath(QStringLiteral("s")).toStdString(); }

    // Members are destroyed in reverse order, so the listener goes before the folder that holds
    // its socket file is removed.
    QTemporaryDir folder_;
    LocalSocket listener_;
};

TEST_F(LocalSocketTest, BothEndsSeeThisAccountAsThePeer) {
    LocalSocket client;
    ASSERT_TRUE(client.create());
    // One thread can play both ends: the listener's queue holds the connection until accept is
    // called, so connect need not wait for it.
    ASSERT_TRUE(client.connect(path(), Deadline::after(5s)));
    const std::unique_ptr<LocalSocket> served = listener_.accept(Deadline::after(5s));
    ASSERT_TRUE(served);
    std::uint32_t clientSees = 0, serverSees = 0;
    ASSERT_TRUE(client.peerAccount(clientSees));
    ASSERT_TRUE(served->peerAccount(serverSees));
    EXPECT_EQ(currentAccountId(), clientSees);
    EXPECT_EQ(currentAccountId(), serverSees);

    ASSERT_TRUE(client.sendAll("ping\n", Deadline::after(5s)));
    char buffer[8] = {};
    EXPECT_EQ(5, served->receive(buffer, sizeof buffer, Deadline::after(5s)));
    EXPECT_EQ("ping\n", std::string(buffer, 5));
}

TEST_F(LocalSocketTest, TheSocketFileIsThisAccountsAlone) {
    const FileStatus file = fileStatus(path());
    EXPECT_TRUE(file.isSocket);
    EXPECT_EQ(currentAccountId(), file.owner);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(path())).permissions() & QFileDevice::WriteOwner);
    // On Unix systems such as Linux, connecting takes write permission on the socket file, so
    // these bits decide which other accounts can reach the listener.
    EXPECT_FALSE(QFileInfo(QString::fromStdString(path())).permissions() &
                 (QFileDevice::WriteGroup | QFileDevice::WriteOther));
}

TEST_F(LocalSocketTest, AWaitWithNothingToReadEndsWithTheDeadlinesCode) {
    const ManualClock clock;
    const Deadline deadline = Deadline::after(1s, WinSockCode::TimedOut);
    // Only the manual clock moves, past the deadline of one second, so the test spends no real
    // time waiting. The code reported is the one that was given to the deadline.
    ManualClock::advance(2s);
    EXPECT_EQ(-1, waitReadable({&listener_}, deadline));
    EXPECT_EQ(WinSockCode::TimedOut, lastSocketError());
}

TEST_F(LocalSocketTest, TheStopSignalEndsAWaitThatHasNoLimit) {
    StopSignal stop;
    ASSERT_TRUE(stop.valid());
    // The signal may fire before the wait begins or during it, and the wait must end either way.
    // Without the signal it would go on for ever, as nothing connects.
    std::thread stopper([&] { stop.fire(); });
    EXPECT_EQ(-1, waitReadable({&listener_}, Deadline::never().orStop(stop)));
    stopper.join();
    EXPECT_EQ(WinSockCode::Interrupted, lastSocketError());
    // The earlier wait has not used up the signal: once fired it stays set, so a second wait
    // without a limit returns too.
    EXPECT_TRUE(stop.wait(Deadline::never()));
}

TEST_F(LocalSocketTest, AWaitingConnectionIsFoundAmongSeveralListeners) {
    LocalSocket other;
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.bind(path() + "-other"));
    ASSERT_TRUE(other.listen(4));
    LocalSocket client;
    ASSERT_TRUE(client.create());
    ASSERT_TRUE(client.connect(path(), Deadline::after(5s)));
    // The result is the position in the list, not a count: the client connected to the second
    // listener, which is index 1.
    EXPECT_EQ(1, waitReadable({&other, &listener_}, Deadline::after(5s)));
}

TEST(FolderAccessTest, SaysWhoOwnsAFolderAndWhetherOthersMayWriteInIt) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString();
    EXPECT_TRUE(folderAccess(path).exists);
    EXPECT_EQ(currentAccountId(), folderAccess(path).owner);
    EXPECT_FALSE(folderAccess(path).writableByOthers);
#ifdef _WIN32
    // The skip leaves the test at once, so on Windows the checks below do not run, the one for a
    // missing folder included.
    GTEST_SKIP() << "Qt's permissions set only the read-only attribute on Windows, not the folder's DACL";
#endif
    // The owner keeps full access, so that the temporary folder can still be removed afterwards.
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::WriteOther |
                                             QFileDevice::ExeOther);
    EXPECT_TRUE(folderAccess(path).writableByOthers);
    EXPECT_FALSE(folderAccess(path + "/missing").exists);
}

} // namespace
