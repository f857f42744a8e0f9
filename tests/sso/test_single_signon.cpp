// Single sign-on against a scripted host and proxies played by the test: the order of the
// proxies, time-out and Cancel in the wait window, the mapping question, quiet mode, local
// activation by this computer's name, the host refusing a token, and a worker abandoned at the
// time-out that answers late.
#include "APi.h"
#include "AuthProxyLink.h"
#include "Trpcb.h"
#include "fConfirmMapping.h"
#include "fRPCBTimer.h"
#include "test_sso_support.h"
#include "znesap_TLB.h"

#include "../broker/test_broker_support.h"
#include "../signon/test_signon_support.h"
#include "../support/ManualUiClock.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace ssotest {
namespace {

using brokertest::ScriptedHost;
using signontest::ModalScript;
using tarvikhost::HostCall;
using tarvikhost::HostReply;

// The one token the scripted host accepts in SetUp's handler. Another token, or a call without
// parameters, gets a reply whose first line is "0".
const std::string kGoodToken = "GOODTOKEN";
const std::vector<std::string> kIntro{"Welcome to the test host", "Second line"};

// The casts to unsigned char are needed because the character functions are undefined for negative
// values. Characters without a case stay as they are: "Pc-7" becomes "pC-7", while "10-7" comes
// back unchanged.
std::string swappedCase(std::string text) {
    for (char& c : text)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(static_cast<unsigned char>(c)))
                                                        : char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Builds the text expected when every proxy has failed. Four spaces follow each entry, the last
// one included, so unable({"a", "b"}) ends in "a    b    " and the comparison depends on that
// trailing blank.
std::string unable(const std::vector<std::string>& texts) {
    std::string message = "Unable to Login via ESSO  ";
    for (const std::string& text : texts)
        message += text + "    ";
    return message;
}

// Records, for every wait window, how far it had counted when it closed: connected as the window
// comes up, so even a window that closes at once is seen.
class WaitWindowWatcher : public QObject {
public:
    // A filter on the application object sees the events of windows the test never gets a pointer
    // to. It has to be in place before run opens the first window.
    WaitWindowWatcher() { qApp->installEventFilter(this); }
    ~WaitWindowWatcher() override { qApp->removeEventFilter(this); }
    std::vector<std::string> counted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* timer = qobject_cast<TfrmTimer*>(watched);
        // The label is read when finished is emitted, while the window still exists. With the
        // watcher as context object, the connection goes away when the watcher does.
        if (timer && event->type() == QEvent::Show)
            connect(timer, &QDialog::finished, this,
                    [this, timer] { counted.push_back(timer->lblSecondsValue->text().toStdString()); });
        // Returning false passes the event on, so the window is shown as usual.
        return false;
    }
};

// Each test runs a real broker against the scripted host, with settings, dialogs and the session's
// socket folder replaced. Tests call run and then look at its result, the recorded dialogs and
// host calls, and the three output members at the end.
class SingleSignOnTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtimeDir.isValid());
        savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        // The session's socket path depends on this variable, so it is set before a test creates a
        // local proxy. The temporary folder keeps the test away from a proxy running in the real
        // session.
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
        Registry::install(&registry);
        Dialogs::install(&dialogs);
        // Kept as a copy because the hook set next captures this fixture and must not outlive it.
        savedHooks = singleSignOnHooks();
        singleSignOnHooks().showIntroText = [this](const std::vector<std::string>& lines) { intro = lines; };
        // Remote proxies in these tests listen on nothing unless a test says otherwise.
        setRemotePort(closedPort());

        // Replies per call, depending on the token: the good one gets "1", "", "42", anything else
        // "0", "", "". Checking for empty params first keeps params[0] valid.
        host.setHandler("ZNES SIGNON SETUP", [](const HostCall& call) {
            const bool good = !call.params.empty() && call.params[0].value == kGoodToken;
            return HostReply::lines({good ? "1" : "0", "", good ? "42" : ""});
        });
        host.setLines("ZNES GET SIGNON DETAILS", {"42"});
        host.setLines("ZNS INTRO MSG", kIntro);

        broker = std::make_unique<TRPCBroker>();
        broker->setServer("127.0.0.1");
        broker->ListenerPort = host.server.port();
        broker->KernelLogIn = false;
        broker->LogIn().AccessCode = brokertest::kAccessCode;
        broker->LogIn().VerifyCode = brokertest::kVerifyCode;
        broker->setConnected(true);
        ASSERT_TRUE(broker->Connected()) << broker->LastError;
        // Forgets the calls recorded while connecting, so the counts in the tests cover only what
        // single sign-on itself asks of the host.
        host.clearCalls();
    }
    void TearDown() override {
        // The broker goes first, while the host, settings and dialogs it was set up with are still
        // in place. Only then are the replacements taken out, before the members behind them are
        // destroyed.
        broker.reset();
        singleSignOnHooks() = savedHooks;
        Dialogs::install(nullptr);
        Registry::install(nullptr);
        qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);
    }

    void setRemotePort(int port) {
        registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, kAuthProxyPortValue,
                             std::to_string(port));
    }
    // The set-up reply asking for single sign-on through these proxy computers.
    bool run(const std::vector<std::string>& proxies) {
        // Six fixed lines come before the proxies, so the first proxy is at index 6. An empty list
        // leaves just those six, which is the case with no proxy to try.
        std::vector<std::string> setup{"TESTSERVER", "VOL", "UCI", "9200", "", "-1"};
        setup.insert(setup.end(), proxies.begin(), proxies.end());
        broker->setResults(setup);
        // The session is given essoErrors and mappingToken of the fixture, so tests can check what
        // the run left in them after it has returned.
        SingleSignOnSession session{*broker, essoErrors, mappingToken};
        // True means the user still has to sign on in the ordinary way: no proxy, failure, refusal
        // or a missing mapping. False means the token signed the user on.
        return RunSingleSignOn(session);
    }
    // Each tick of the wait window's second timer moves the clock on by a second, after the
    // window has counted: the window counts one second per tick, however late the ticks come.
    void aSecondPerTick(QDialog& window) {
        auto* timer = qobject_cast<TfrmTimer*>(&window);
        // Qt runs the slots of a signal in the order they were connected, so this one comes after
        // those the window connected earlier. The timer window as context object ends the
        // connection along with the window.
        QObject::connect(&timer->Timer2, &QTimer::timeout, timer,
                         [this] { clock.advance(std::chrono::seconds(1)); });
    }
    std::string hostRequest() const { return "GetToken 127.0.0.1," + std::to_string(host.server.port()); }
    static std::string local() { return thisComputerName(); }
    std::unique_ptr<FakeProxy> localProxy(const std::string& reply,
                                          FakeProxy::Mode mode = FakeProxy::Mode::Answer) {
        // Replies have the form status^text^token^user name. Only one such proxy can listen at a
        // time, since they all bind the same path. SetUp must have run, because the path follows
        // the folder set there.
        return std::make_unique<FakeProxy>(sso::localProxySocketPath(), reply, mode);
    }
    QTemporaryDir runtimeDir;
    QByteArray savedRuntimeDir;
    // Stands still unless a test moves it: a wait ends only on the proxy's answer or Cancel.
    ManualUiClock clock;
    SingleSignOnHooks savedHooks;
    MemoryRegistry registry;
    signontest::RecordingDialogs dialogs{signontest::RecordingDialogs::Unscripted::YesToQuestions};
    ScriptedHost host;
    std::unique_ptr<TRPCBroker> broker;
    std::vector<std::string> essoErrors;
    std::string mappingToken;
    std::vector<std::string> intro;
};

// The script is left empty on purpose: a window that opened would be listed in its unexpected
// entries.
TEST_F(SingleSignOnTest, NoProxyLineTriesNothingAndShowsNothing) {
    ModalScript script;
    EXPECT_TRUE(run({}));
    EXPECT_TRUE(dialogs.texts.empty());
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_EQ(0, host.count("ZNES SIGNON SETUP"));
}

TEST_F(SingleSignOnTest, FirstProxyUnreachableSecondSignsOnWithoutAMessage) {
    const auto proxy = localProxy("0^Token issued^" + kGoodToken + "^alice");
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {}).then("TfrmTimer", [](QDialog&) {});
    EXPECT_FALSE(run({"127.0.0.1", local()}));
    // The streamed text is evaluated only if the expectation fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(dialogs.texts.empty()) << dialogs.texts.front();
    EXPECT_TRUE(essoErrors.empty());
    EXPECT_EQ(kIntro, intro);
    EXPECT_EQ(std::vector<std::string>{hostRequest()}, proxy->requests());
    const auto calls = host.callsOf("ZNES SIGNON SETUP");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(kGoodToken, calls[0].params.at(0).value);
    EXPECT_EQ(1, host.count("ZNES GET SIGNON DETAILS"));
}

// The clock stands still here, so counting seconds cannot end the wait. The single empty entry
// shows that one window opened and closed before its label received a number.
TEST_F(SingleSignOnTest, AnswerBeforeTheWindowIsUpEndsTheWaitAtOnce) {
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice");
    WaitWindowWatcher watcher;
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {});
    EXPECT_FALSE(run({local()}));
    EXPECT_EQ(std::vector<std::string>{""}, watcher.counted) << "the window waited for a second to pass";
}

// The proxy reads the request but holds its reply until it is destroyed. Moving the clock with the
// ticks brings the count to 10, where the window gives up, and without a token the host is not
// asked at all.
TEST_F(SingleSignOnTest, ProxyThatNeverAnswersTimesOutNamingIt) {
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice", FakeProxy::Mode::WhenReleased);
    WaitWindowWatcher watcher;
    ModalScript script;
    script.then("TfrmTimer", [this](QDialog& window) { aSecondPerTick(window); });
    EXPECT_TRUE(run({local()}));
    EXPECT_EQ(std::vector<std::string>{"10"}, watcher.counted);
    EXPECT_EQ(std::vector<std::string>{unable({proxyTimeoutText(local())})}, dialogs.texts);
    EXPECT_EQ(0, host.count("ZNES SIGNON SETUP"));
}

TEST_F(SingleSignOnTest, CancelAfterTwoSecondsIsATimeOut) {
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice", FakeProxy::Mode::WhenReleased);
    WaitWindowWatcher watcher;
    ModalScript script;
    script.then("TfrmTimer", [this](QDialog& window) {
        auto* timer = qobject_cast<TfrmTimer*>(&window);
        aSecondPerTick(window);
        // Connected after aSecondPerTick, so the check runs once the window has counted the tick.
        // Button1 is the window's Cancel, and its result is reported with the same text as a real
        // time-out.
        QObject::connect(&timer->Timer2, &QTimer::timeout, timer, [timer] {
            if (timer->secondsCounted() == 2)
                signontest::child<QPushButton>(*timer, "Button1")->click();
        });
    });
    EXPECT_TRUE(run({local()}));
    EXPECT_EQ(std::vector<std::string>{"2"}, watcher.counted);
    EXPECT_EQ(std::vector<std::string>{unable({proxyTimeoutText(local())})}, dialogs.texts);
}

TEST_F(SingleSignOnTest, AbandonedWorkerAnsweringLateChangesNothing) {
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice", FakeProxy::Mode::WhenReleased);
    {
        ModalScript script;
        // One leap of ten seconds reaches the limit without ten separate ticks. The inner block
        // ends the script before the late answer is let through.
        script.then("TfrmTimer", [this](QDialog&) { clock.advance(std::chrono::seconds(10)); });
        EXPECT_TRUE(run({local()}));
    }
    const std::vector<std::string> errorsAtTimeOut = essoErrors;
    proxy->release();
    // The proxy counts a connection as closed when its last read ends. That read would give up
    // only after 40 seconds, so success within these 10 means that the worker itself closed the
    // connection.
    ASSERT_TRUE(proxy->waitForClosedConnections(1, 10000)) << "the worker never let go of the proxy";
    // Delivers anything the worker may have queued for this thread; without it a late effect could
    // go unnoticed by the checks below.
    QApplication::processEvents();
    EXPECT_EQ(errorsAtTimeOut, essoErrors);
    EXPECT_EQ("", mappingToken);
    EXPECT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(0, host.count("ZNES SIGNON SETUP"));
}

// One answer to the mapping question: the object name of the button to click and the token that
// should remain afterwards, empty for No.
struct MappingAnswer {
    const char* name;
    const char* button;
    std::string expectedToken;
};

class MappingQuestionTest : public SingleSignOnTest, public ::testing::WithParamInterface<MappingAnswer> {};

// Status 1 brings a token but no mapping for the user. Even on Yes the run returns true and shows
// no introduction, because the token is only kept for a later mapping and signs nobody on.
TEST_P(MappingQuestionTest, StatusOneAsksAndKeepsTheTokenOnYesOnly) {
    const auto proxy = localProxy("1^No mapping^MAPTOKEN^alice");
    std::string shownName;
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {}).then("TfrmConfirmMapping", [&shownName](QDialog& window) {
        auto* confirm = qobject_cast<TfrmConfirmMapping*>(&window);
        shownName = confirm->lblNTName->text().toStdString();
        signontest::child<QPushButton>(window, GetParam().button)->click();
    });
    EXPECT_TRUE(run({local()}));
    EXPECT_EQ("alice", shownName);
    EXPECT_EQ(GetParam().expectedToken, mappingToken);
    EXPECT_TRUE(dialogs.texts.empty());
    EXPECT_TRUE(intro.empty());
}

INSTANTIATE_TEST_SUITE_P(Answers, MappingQuestionTest,
                         ::testing::Values(MappingAnswer{"Yes", "btnYES", "MAPTOKEN"},
                                           MappingAnswer{"No", "btnNO", ""}),
                         [](const ::testing::TestParamInfo<MappingAnswer>& info) { return info.param.name; });

// The proxy is still asked, but with nobody to confirm the mapping its token is dropped and
// mappingToken stays empty.
TEST_F(SingleSignOnTest, QuietStatusOneAsksNothing) {
    broker->ShowErrorMsgs = semQuiet;
    const auto proxy = localProxy("1^No mapping^MAPTOKEN^alice");
    ModalScript script;
    EXPECT_TRUE(run({local()}));
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_EQ("", mappingToken);
    EXPECT_TRUE(dialogs.texts.empty());
    EXPECT_EQ(std::vector<std::string>{hostRequest()}, proxy->requests());
}

TEST_F(SingleSignOnTest, QuietModeStillWaitsForTheProxyWithoutAWindow) {
    broker->ShowErrorMsgs = semQuiet;
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice", FakeProxy::Mode::WhenReleased);
    // Released once the wait is under way; the clock stands still, so only the answer ends it.
    QTimer::singleShot(0, [&proxy] { proxy->release(); });
    ModalScript script;
    // The timer that releases the proxy fires on this same thread, so the run can only return if
    // the quiet wait keeps processing events.
    EXPECT_FALSE(run({local()}));
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_EQ(kIntro, intro);
}

// Quiet mode suppresses the wait windows but not the final message, which lists the failures in
// the order the proxies were tried.
TEST_F(SingleSignOnTest, AllProxiesFailingInQuietModeStillShowTheMessage) {
    broker->ShowErrorMsgs = semQuiet;
    ModalScript script;
    EXPECT_TRUE(run({"127.0.0.1", "127.0.0.2"}));
    EXPECT_TRUE(script.unexpected.empty());
    EXPECT_EQ(
        std::vector<std::string>{unable({"-1^Could not launch or connect to AuthProxy on Server 127.0.0.1",
                                         "-1^Could not launch or connect to AuthProxy on Server 127.0.0.2"})},
        dialogs.texts);
}

TEST_F(SingleSignOnTest, ComputerNamedInOtherLetterCaseIsReachedLocally) {
    const std::string name = swappedCase(local());
    if (name == local())
        GTEST_SKIP() << "this computer's name has no letters";
    // The comparison ignores case and needs only a matching beginning. For a computer called
    // "ward7", both "WARD7" and "ward7-PROXY" count, while "ard7" does not.
    EXPECT_TRUE(namesThisComputer(name, local()));
    EXPECT_TRUE(namesThisComputer(local() + "-PROXY", local())) << "a name that begins with it counts";
    EXPECT_FALSE(namesThisComputer(local().substr(1), local()));
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice");
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {});
    // The remote port is closed, so this success can only have come through the local socket.
    EXPECT_FALSE(run({name}));
    EXPECT_EQ(std::vector<std::string>{hostRequest()}, proxy->requests());
}

TEST_F(SingleSignOnTest, RemoteProxyIsReachedOverTcpOnThePortInTheSettings) {
    // No proxy listens on the local socket in this test, so the token must arrive over TCP. The
    // port is written after the broker has connected, which shows that the setting is read during
    // the run.
    FakeProxy remote("", "0^^" + kGoodToken + "^alice");
    setRemotePort(remote.tcpPort());
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {});
    EXPECT_FALSE(run({"127.0.0.1"}));
    EXPECT_EQ(std::vector<std::string>{hostRequest()}, remote.requests());
}

// A status piece that is not wholly an integer is a failure of that proxy, and the next one is
// tried: the token after it is never used.
struct MalformedStatus {
    const char* name;
    // A std::string keeps its length, so a status holding a NUL byte reaches the proxy's reply
    // whole.
    std::string status;
};

class MalformedStatusTest : public SingleSignOnTest, public ::testing::WithParamInterface<MalformedStatus> {};

TEST_P(MalformedStatusTest, TriesTheNextProxy) {
    // A lenient number parser would take "0x" or a tab followed by 0 as status 0 and go on to use
    // BADTOKEN. The host records every set-up call, so the single call expected below would reveal
    // that.
    const auto proxy = localProxy(GetParam().status + "^^BADTOKEN^mallory");
    FakeProxy remote("", "0^^" + kGoodToken + "^alice");
    setRemotePort(remote.tcpPort());
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {}).then("TfrmTimer", [](QDialog&) {});
    EXPECT_FALSE(run({local(), "127.0.0.1"}));
    EXPECT_EQ(std::vector<std::string>{hostRequest()}, remote.requests()) << "the next proxy was not asked";
    const auto calls = host.callsOf("ZNES SIGNON SETUP");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(kGoodToken, calls[0].params.at(0).value);
}

// The explicit length 2 keeps the NUL after the zero; built from the bare literal, the string
// would end at "0".
INSTANTIATE_TEST_SUITE_P(Statuses, MalformedStatusTest,
                         ::testing::Values(MalformedStatus{"NulByte", std::string(1, '\0')},
                                           MalformedStatus{"NulAfterZero", std::string("0\0", 2)},
                                           MalformedStatus{"TabBeforeZero", "\t0"},
                                           MalformedStatus{"ControlByte", "\x01"},
                                           MalformedStatus{"HexPrefix", "0x"}, MalformedStatus{"Empty", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way for the host to turn down a token the proxy has issued. The first two cases fail at the
// set-up call, while the third passes it and fails at the details call.
struct RefusedSignOn {
    const char* name;
    HostReply setupReply;
    HostReply detailsReply;
    std::string message; // after "Error Encountered during ESSO Signon: "; "<port>" is the host's port
};

class TokenRefusedTest : public SingleSignOnTest, public ::testing::WithParamInterface<RefusedSignOn> {};

TEST_P(TokenRefusedTest, ShowsWhyAndLeavesTheSignOnWindow) {
    // These replies take the place of the ones SetUp installed, so even the good token is turned
    // down where the case asks for it.
    host.setReply("ZNES SIGNON SETUP", GetParam().setupReply);
    host.setReply("ZNES GET SIGNON DETAILS", GetParam().detailsReply);
    const auto proxy = localProxy("0^^" + kGoodToken + "^alice");
    ModalScript script;
    script.then("TfrmTimer", [](QDialog&) {});
    EXPECT_TRUE(run({local()}));
    std::string expected = GetParam().message;
    // The host's port is known only at run time, so the table holds a marker of 6 characters that
    // is replaced here.
    if (const std::size_t at = expected.find("<port>"); at != std::string::npos)
        expected.replace(at, 6, std::to_string(host.server.port()));
    ASSERT_EQ(1u, dialogs.texts.size());
    // The fixed beginning is 38 characters long. Cutting the dialog's text to the expected length
    // compares only its start, so further text after the reason is allowed, while a shorter
    // message still fails.
    EXPECT_EQ("Error Encountered during ESSO Signon: " + expected,
              dialogs.texts[0].substr(0, 38 + expected.size()));
    EXPECT_TRUE(intro.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TokenRefusedTest,
    ::testing::Values(
        RefusedSignOn{"HostRefusesWithItsReason",
                      HostReply::refused("Single sign-on refused: the token has expired."),
                      HostReply::lines({"42"}),
                      "Error authenticating with token to Torvo server 127.0.0.1 at port <port> - "
                      "Single sign-on refused: the token has expired."},
        RefusedSignOn{"Line2Empty", HostReply::lines({"0", "", ""}), HostReply::lines({"42"}),
                      "Signon Setup via Proxy failed - token not accepted"},
        RefusedSignOn{"EnvironmentNotEstablished", HostReply::lines({"1", "", "42"}),
                      HostReply::lines({"0", "", "", "No such user"}),
                      "Signon Setup via Proxy to system 127.0.0.1 failed - No such user - Error establishing "
                      "environment"}),
    [](const ::testing::TestParamInfo<RefusedSignOn>& info) { return std::string(info.param.name); });

// Calls MapAccount directly, without a proxy. A first line of "1" means mapped; with "0" the
// second line is the reason and ends up in the message. A refusal given this way is shown and does
// not throw.
TEST_F(SingleSignOnTest, MappingStepReportsTheHostsAnswer) {
    host.setLines("ZNES TOKEN", {"1"});
    MapAccount(*broker, "MAPTOKEN");
    host.setLines("ZNES TOKEN", {"0", "The mapping was refused: the token has expired."});
    MapAccount(*broker, "MAPTOKEN2");
    const auto calls = host.callsOf("ZNES TOKEN");
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("MAPTOKEN", calls[0].params.at(0).value);
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas inside the braces.
    EXPECT_EQ(
        (std::vector<std::string>{"Your NT account has been mapped to your Torvo account - you will not be "
                                  "prompted for Torvo signon information for this system in the future",
                                  "Could not map NT account to Torvo account - The mapping was refused: the "
                                  "token has expired."}),
        dialogs.texts);
}

// A broker that only records its failures must not make a failed mapping call look like a
// mapping: the step fails as it does when the call raises.
TEST_F(SingleSignOnTest, FailedMappingCallIsNoMappingWhenTheBrokerStaysQuiet) {
    broker->ShowErrorMsgs = semQuiet;
    host.setReply("ZNES TOKEN", HostReply::refused("The host is busy."));
    // Here the call itself is refused, unlike a "0" answer, so MapAccount throws and shows no
    // dialog. The single recorded call proves that the request did reach the host.
    EXPECT_THROW(MapAccount(*broker, "MAPTOKEN"), std::exception);
    EXPECT_EQ(1u, host.callsOf("ZNES TOKEN").size());
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(SingleSignOnTest, ProxyClientRules) {
    TAPi client;
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(0, client.HostPort);
    // A try block instead of EXPECT_THROW, because the exact message is checked too.
    try {
        client.SetConnected(true);
        ADD_FAILURE() << "connected without a server";
    } catch (const EAuthProxyException& e) {
        EXPECT_STREQ("TAPI.SetConnected - internal error - APServer is blank", e.what());
    }
    client.setAPServer("127.0.0.1");
    // With a server set, the blank check no longer applies. The attempt fails because SetUp left a
    // closed port in the settings, and the client must not count as connected afterwards.
    EXPECT_THROW(client.SetConnected(true), EAuthProxyException);
    EXPECT_FALSE(client.Connected());
}

} // namespace
} // namespace ssotest
