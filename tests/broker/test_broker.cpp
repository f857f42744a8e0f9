// The broker component against the scripted host: settings, connecting, calls, failures,
// keep-alive, contexts and shared connections.
#include "test_broker_support.h"

#include "BrokerConnections.h"
#include "Convert.h"
#include "RpcSLogin.h"
#include "Socket.h"
#include "WSockc.h"
#include "WireProtocol.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

namespace brokertest {
namespace {

using tarvikhost::ReplyFault;

// The request bytes the host must receive for a call.
std::string expectedRequest(const std::string& procedure, const std::string& version,
                            const std::function<void(TParams&)>& fill = {}) {
    // Builds the bytes with the same BuildRequest and prefix the program has, so the tests say
    // which procedure, version and parameters must go out without spelling the wire format.
    TParams params;
    // An empty std::function converts to false; calling it would throw std::bad_function_call.
    if (fill)
        fill(params);
    return kMessagePrefix + BuildRequest(procedure, version, params);
}

// Indexing is enough to make the entry, so callers need not add a parameter first: after writing
// to [0] and [1] of an empty list, Count() is 2.
void setLiteral(TParams& params, int i, const std::string& value) {
    params[i].ParamType = ptLiteral;
    params[i].Value = value;
}

// ---- settings ----

class BrokerSettingsTest : public BrokerTest {};

// The constructor both stores the defaults and takes them on, so the registry and the broker's
// properties are checked side by side. Without a connection the keep-alive timer has its interval
// but doesn't run.
TEST_F(BrokerSettingsTest, NewBrokerWritesTheFourDefaultsWhenMissing) {
    TRPCBroker broker;
    EXPECT_EQ(registry.readString(RootKey::LocalMachine, kBrokerRegistryKey, "ClearParameters"), "1");
    EXPECT_EQ(registry.readString(RootKey::LocalMachine, kBrokerRegistryKey, "ClearResults"), "1");
    EXPECT_EQ(registry.readString(RootKey::LocalMachine, kBrokerRegistryKey, "Server"), "BROKERSERVER");
    EXPECT_EQ(registry.readString(RootKey::LocalMachine, kBrokerRegistryKey, "ListenerPort"), "9200");
    EXPECT_EQ(broker.Server(), "BROKERSERVER");
    EXPECT_EQ(broker.ListenerPort, 9200);
    EXPECT_TRUE(broker.ClearParameters());
    EXPECT_TRUE(broker.ClearResults());
    EXPECT_EQ(broker.RpcVersion(), "0");
    EXPECT_EQ(broker.CallTimeLimit(), 30);
    EXPECT_TRUE(broker.KernelLogIn);
    EXPECT_EQ(broker.ShowErrorMsgs, semRaise);
    EXPECT_FALSE(broker.Connected());
    EXPECT_EQ(broker.keepAliveTimer().interval(), kDefaultKeepAliveInterval);
    EXPECT_FALSE(broker.keepAliveTimer().isActive());
}

TEST_F(BrokerSettingsTest, ReadOnlyMachineRootUsesTheDefaultsWithoutStoringThem) {
    // A user without write access to the machine root must still get a working broker: no
    // exception, and no key left behind.
    registry.setWritable(RootKey::LocalMachine, false);
    TRPCBroker broker;
    EXPECT_EQ(broker.Server(), "BROKERSERVER");
    EXPECT_EQ(broker.ListenerPort, 9200);
    EXPECT_FALSE(registry.keyExists(RootKey::LocalMachine, kBrokerRegistryKey));
}

TEST_F(BrokerSettingsTest, StoredValuesWin) {
    // ClearParameters is left out on purpose. Each missing value falls back to its own default,
    // whatever other values are stored.
    registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "ClearResults", "0");
    registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "Server", "m1.example");
    registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "ListenerPort", "9300");
    TRPCBroker broker;
    EXPECT_TRUE(broker.ClearParameters());
    EXPECT_FALSE(broker.ClearResults());
    EXPECT_EQ(broker.Server(), "m1.example");
    EXPECT_EQ(broker.ListenerPort, 9300);
}

TEST_F(BrokerSettingsTest, PortThatIsNotANumberIsAConversionError) {
    // The value ends in two letters O, not zeros. Reading just the leading digits would give port
    // 92, so the whole text has to be a number.
    registry.writeString(RootKey::LocalMachine, kBrokerRegistryKey, "ListenerPort", "92OO");
    EXPECT_THROW(TRPCBroker(), EConvertError);
}

// One row of the table below: the limit asked for and the one the broker must then report. The
// name becomes part of the test's name.
struct TimeLimitCase {
    const char* name;
    int set;
    int expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup and prints the row's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TimeLimitCase& c, std::ostream* os) {
    *os << c.name;
}

class CallTimeLimitTest : public BrokerTest, public ::testing::WithParamInterface<TimeLimitCase> {};

// A limit below 30 is raised to 30 without an error, so 10 and -1 both give 30. From 30 upwards
// the value is kept, so 45 stays 45.
TEST_P(CallTimeLimitTest, NeverBelowThirty) {
    TRPCBroker broker;
    broker.setCallTimeLimit(GetParam().set);
    EXPECT_EQ(broker.CallTimeLimit(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Limits, CallTimeLimitTest,
                         ::testing::Values(TimeLimitCase{"Ten", 10, 30}, TimeLimitCase{"Negative", -1, 30},
                                           TimeLimitCase{"Thirty", 30, 30},
                                           TimeLimitCase{"FortyFive", 45, 45}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that is too long is cut without an error: 120 characters of procedure name become 100, and
// 300 of version or server become 255.
TEST_F(BrokerSettingsTest, TextPropertiesAreCutToTheirLengths) {
    TRPCBroker broker;
    broker.setRemoteProcedure(std::string(120, 'P'));
    broker.setRpcVersion(std::string(300, 'V'));
    broker.setServer(std::string(300, 's'));
    EXPECT_EQ(broker.RemoteProcedure().size(), 100u);
    EXPECT_EQ(broker.RpcVersion().size(), 255u);
    EXPECT_EQ(broker.Server().size(), 255u);
}

// ---- connecting ----

class BrokerConnectTest : public BrokerTest {};

// The second request finds the broker connected and does nothing: no new connection, no second
// sign-on and no second entry in BrokerConnections.
TEST_F(BrokerConnectTest, ConnectedTrueTwiceConnectsOnce) {
    auto broker = makeBroker();
    broker->setConnected(true);
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(host.server.connectionsServed(), 1);
    EXPECT_EQ(host.count("ZNS SIGNON SETUP"), 1);
    EXPECT_TRUE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(BrokerConnections::Count(), 1);
}

// Connecting makes remote calls of its own through the broker. The caller's parameters, literal
// and list, must come through them unchanged, while results from before the connect are dropped.
TEST_F(BrokerConnectTest, ConnectLeavesParamAsItWasAndResultsEmpty) {
    auto broker = makeBroker();
    setLiteral(broker->Param(), 0, "keep me");
    broker->Param()[1].ParamType = ptList;
    broker->Param()[1].Mult.set("A", "1");
    broker->setResults({"stale"});
    broker->setConnected(true);
    ASSERT_TRUE(broker->Connected());
    EXPECT_EQ(broker->Param().Count(), 2);
    EXPECT_EQ(broker->Param()[0].Value, "keep me");
    EXPECT_EQ(broker->Param()[1].Mult.value("A"), "1");
    EXPECT_TRUE(broker->Results().empty());
}

TEST_F(BrokerConnectTest, SameServerKeepsTheConnectionAnotherOneDisconnects) {
    auto broker = makeBroker();
    broker->setConnected(true);
    // The name the broker already has, so assigning it again must not close anything.
    broker->setServer("127.0.0.1");
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(host.server.goodbyesReceived(), 0);

    // Names are compared as text, not as addresses: "localhost" may reach the same machine and
    // still ends the connection.
    broker->setServer("localhost");
    EXPECT_FALSE(broker->Connected());
    EXPECT_FALSE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(broker->Socket, 0);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
    EXPECT_EQ(BrokerConnections::Count(), 0);
}

// In quiet mode LastError is the only sign of the failure, so a caller has to look at it or at
// Connected() after the attempt.
TEST_F(BrokerConnectTest, FailedConnectInQuietModeFillsLastErrorOnly) {
    auto broker = makeBroker();
    broker->ListenerPort = closedPort();
    broker->ShowErrorMsgs = semQuiet;
    EXPECT_NO_THROW(broker->setConnected(true));
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(broker->Socket, 0);
    EXPECT_EQ(broker->LastError, BrokerErrorMessage("connect", "WSAECONNREFUSED"));
}

TEST_F(BrokerConnectTest, FailedSignOnAppendsTheReasonToLastError) {
    auto broker = makeBroker();
    broker->LogIn().VerifyCode = "WRONG";
    broker->ShowErrorMsgs = semQuiet;
    broker->setConnected(true);
    EXPECT_FALSE(broker->Connected());
    // LastError has two parts with a line break between them: the broker's own message first, then
    // the reason the host gave.
    EXPECT_EQ(broker->LastError,
              BrokerErrorMessage("", "Sign-on was not completed.") + "\nInvalid Access/Verify Codes");
    // The connection was open when the host refused the codes, so it has to be closed again and
    // not left on the host.
    EXPECT_EQ(host.server.connectionCount(), 0);
}

TEST_F(BrokerConnectTest, FailedConnectRaisesByDefault) {
    auto broker = makeBroker();
    broker->ListenerPort = closedPort();
    try {
        broker->setConnected(true);
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Action, "connect");
        // 10061 is the Winsock number of WSAECONNREFUSED, the name that appears in the message
        // text.
        EXPECT_EQ(error.Code, 10061);
    }
    EXPECT_FALSE(broker->Connected());
    EXPECT_FALSE(broker->LastError.empty());
}

// With a handler set, the same failure that would raise by default only calls the handler, once.
// LastError is filled before the call, so the handler can read the reason from the broker it is
// given.
TEST_F(BrokerConnectTest, OnFailureIsCalledInPlaceOfRaising) {
    auto broker = makeBroker();
    broker->ListenerPort = closedPort();
    int calls = 0;
    std::string seen;
    broker->OnFailure = [&](TRPCBroker& sender) {
        ++calls;
        seen = sender.LastError;
    };
    EXPECT_NO_THROW(broker->setConnected(true));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, BrokerErrorMessage("connect", "WSAECONNREFUSED"));
}

// A GUI seam whose window signs the user on, for the window path.
class SigningUi : public BrokerUi {
public:
    // True reports a completed sign-on without any codes being sent, so the connect goes on to the
    // steps after it.
    bool runSignOnWindow(TRPCBroker&) override { return true; }
    bool selectDivision(const std::string&, TRPCBroker&) override { return true; }
};

TEST_F(BrokerConnectTest, ExceptionThatIsNoBrokerErrorLeavesNoConnectHalfDone) {
    SigningUi ui;
    BrokerUi::install(&ui);
    auto broker = makeBroker();
    // Sends the sign-on through the window seam instead of the codes in LogIn(), and so through
    // SigningUi.
    broker->KernelLogIn = true;
    // The connect reads the host's time-out from this reply. Text that is no number raises
    // EConvertError, which is not an EBrokerError, when the connection is already open.
    host.setLines("KQM GET BROKER INFO", {"three minutes"});
    EXPECT_THROW(broker->setConnected(true), EConvertError);
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(broker->Socket, 0);
    EXPECT_FALSE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(host.server.goodbyesReceived(), 1); // the half-open connection was closed
    EXPECT_EQ(BrokerConnections::Count(), 0);

    // With a proper reply the same broker connects, so the failure left no state in the way. The
    // host has then served two connections, the failed one and this one.
    host.setLines("KQM GET BROKER INFO", {"180"});
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(host.server.connectionsServed(), 2);
}

// The context call comes late in the connect, when the broker already has its entry in
// BrokerConnections. A refusal there must take back the entry, the timer and the connection.
TEST_F(BrokerConnectTest, BrokerErrorAfterRegisteringLeavesNothingBehind) {
    host.setReply("KQM CREATE CONTEXT", HostReply::refused("No context today."));
    auto broker = makeBroker();
    EXPECT_THROW(broker->setConnected(true), EBrokerError);
    EXPECT_FALSE(broker->Connected());
    EXPECT_FALSE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(BrokerConnections::Count(), 0);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);

    // A reply of "0" means that the context was not opened, yet it doesn't stop the connect; only
    // the refusal above does.
    host.setReply("KQM CREATE CONTEXT", HostReply::value("0"));
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(BrokerConnections::Count(), 1);
}

// ---- calls ----

// A host with all its handshake places for this address taken turns the connection away at the
// door, before it is asked: that is a refused connection, not bytes out of step with a request.
TEST_F(BrokerConnectTest, AHostThatTurnsTheConnectionAwayAtTheDoorRefusesIt) {
    // A host whose places for signed-on sessions are all taken turns a newcomer away at once.
    tarvikhost::ServerLimits limits = host.server.limits();
    // The limits are read, changed in one field and written back, so the others stay as they were.
    // The first broker then takes the only place.
    limits.maxConnections = 1;
    host.server.setLimits(limits);
    auto first = makeBroker();
    first->setConnected(true);
    ASSERT_TRUE(first->Connected());
    auto broker = makeBroker();
    try {
        broker->setConnected(true);
        ADD_FAILURE() << "connected";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Action, "connection lost");
        // The same action with code 0 stands for a connection that closed in the middle of a
        // reply. Here 10061 marks it as a refusal.
        EXPECT_EQ(error.Code, 10061);
    }
    EXPECT_FALSE(broker->Connected());
    EXPECT_EQ(host.server.connectionsRefused(), 1);
}

// Starts each test with a broker that is already signed on and a procedure that answers with two
// lines.
class BrokerCallTest : public BrokerTest {
protected:
    void SetUp() override {
        BrokerTest::SetUp();
        host.setLines("TEST LINES", {"a", "b"});
        broker = makeBroker();
        broker->setConnected(true);
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // rely on a connected broker.
        ASSERT_TRUE(broker->Connected());
        // Drops the raw bytes of the sign-on, so rawRequests() holds only what the test itself
        // sends. The counts of calls by name still include the sign-on.
        host.server.clearRawRequests();
    }
    std::unique_ptr<TRPCBroker> broker;
};

// The procedure name stays set after a call, so Call() can be repeated. By default the second
// reply replaces the first instead of being added to it.
TEST_F(BrokerCallTest, CallFillsResults) {
    broker->setRemoteProcedure("TEST LINES");
    broker->Call();
    EXPECT_EQ(broker->Results(), (std::vector<std::string>{"a", "b"}));
    broker->Call();
    EXPECT_EQ(broker->Results(), (std::vector<std::string>{"a", "b"}));
}

// With clearing off, each reply is added after the earlier ones, so two calls of two lines leave
// four.
TEST_F(BrokerCallTest, ClearResultsOffKeepsBothReplies) {
    broker->setClearResults(false);
    broker->setRemoteProcedure("TEST LINES");
    broker->Call();
    broker->Call();
    EXPECT_EQ(broker->Results(), (std::vector<std::string>{"a", "b", "a", "b"}));
}

TEST_F(BrokerCallTest, CallToListAndCallToStringGiveTheReply) {
    // One reply read in three ways: the list is split at the line break and loses its old content,
    // while the string and the buffer keep the CR LF.
    host.setReply("TEST TEXT", HostReply::value("x\r\ny"));
    broker->setRemoteProcedure("TEST TEXT");
    std::vector<std::string> lines{"old"};
    broker->CallToList(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(broker->CallToString(), "x\r\ny");
    EXPECT_EQ(broker->CallToBuffer(), "x\r\ny");
}

// The comparison is made on the raw bytes, so it shows that the second request is identical to the
// first, parameter included.
TEST_F(BrokerCallTest, ClearParametersOffSendsTheParametersAgain) {
    broker->setClearParameters(false);
    setLiteral(broker->Param(), 0, "ABC");
    broker->setRemoteProcedure("TEST LINES");
    broker->Call();
    broker->Call();
    const std::string request =
        expectedRequest("TEST LINES", "0", [](TParams& p) { setLiteral(p, 0, "ABC"); });
    EXPECT_EQ(host.server.rawRequests(), (std::vector<std::string>{request, request}));
}

// The first call uses the parameters up. The second request is the same procedure with an empty
// list, although the caller changed nothing in between.
TEST_F(BrokerCallTest, ClearParametersOnSendsThemOnce) {
    setLiteral(broker->Param(), 0, "ABC");
    broker->setRemoteProcedure("TEST LINES");
    broker->Call();
    broker->Call();
    EXPECT_EQ(host.server.rawRequests(),
              (std::vector<std::string>{
                  expectedRequest("TEST LINES", "0", [](TParams& p) { setLiteral(p, 0, "ABC"); }),
                  expectedRequest("TEST LINES", "0")}));
}

TEST_F(BrokerCallTest, RefusalInTheFirstPacketIsTheWholeMessage) {
    host.setReply("TEST REFUSED", HostReply::refused("Access to TEST REFUSED denied."));
    setLiteral(broker->Param(), 0, "gone afterwards");
    broker->setRemoteProcedure("TEST REFUSED");
    try {
        broker->Call();
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        // The host's words arrive alone, without the frame BrokerErrorMessage puts around socket
        // errors.
        EXPECT_EQ(error.Message, "Access to TEST REFUSED denied.");
        EXPECT_STREQ(error.what(), "Access to TEST REFUSED denied.");
        EXPECT_EQ(error.Action, "Error Returned");
        EXPECT_EQ(error.Code, 0);
        EXPECT_EQ(error.CodeText, "");
    }
    EXPECT_EQ(broker->LastError, "Access to TEST REFUSED denied.");
    // The parameters are cleared after a refused call too, so they can't slip into the next one.
    EXPECT_EQ(broker->Param().Count(), 0);
    // A refusal is an answer: the line still works, so neither the connection nor the keep-alive
    // ends.
    EXPECT_TRUE(broker->Connected());
    EXPECT_TRUE(broker->keepAliveTimer().isActive());
}

TEST_F(BrokerCallTest, RefusalInQuietModeStillReturnsTheReplyText) {
    // A reply can carry a refusal and a text together. Without an exception the caller gets the
    // text, and only LastError tells that the host refused.
    HostReply reply;
    reply.refusal = "Not now.";
    reply.text = "partial";
    host.setReply("TEST REFUSED", reply);
    broker->ShowErrorMsgs = semQuiet;
    broker->setRemoteProcedure("TEST REFUSED");
    EXPECT_EQ(broker->CallToString(), "partial");
    EXPECT_EQ(broker->LastError, "Not now.");
}

TEST_F(BrokerCallTest, HostErrorIsRaisedAndKeepsTheConnection) {
    host.setReply("TEST MERROR", HostReply::mError("<UNDEFINED>X+1^RQ"));
    broker->setRemoteProcedure("TEST MERROR");
    try {
        broker->Call();
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Code, kMError);
        // For an error inside the host's procedure, Action carries the host's error text and Code
        // is kMError, so a handler can tell it from a refusal, whose code is 0.
        EXPECT_EQ(error.Action, "<UNDEFINED>X+1^RQ");
    }
    EXPECT_TRUE(broker->Connected());
}

// One way of losing the connection during a call, with the code and action that the error must
// then carry.
struct LostCase {
    const char* name;
    ReplyFault::Kind fault;
    int code;
    const char* action;
};

void PrintTo(const LostCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokerLostConnectionTest : public BrokerCallTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(BrokerLostConnectionTest, DisconnectsAndTheNextCallSignsOnAgain) {
    ReplyFault fault;
    fault.kind = GetParam().fault;
    // The fault is used up by the first call, so the second one gets the normal reply.
    fault.times = 1;
    host.server.setProcedureFault("TEST LINES", fault);
    broker->setRemoteProcedure("TEST LINES");
    try {
        broker->Call();
        FAIL() << "no error raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(error.Code, GetParam().code);
        EXPECT_EQ(error.Action, GetParam().action);
    }
    EXPECT_FALSE(broker->Connected());
    EXPECT_FALSE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(broker->Socket, 0);

    broker->setRemoteProcedure("TEST LINES");
    // Call() on a disconnected broker connects and signs on by itself before it sends. That is why
    // the counts below are 2: once from SetUp, once from here.
    broker->Call();
    EXPECT_EQ(broker->Results(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(broker->Connected());
    EXPECT_TRUE(broker->keepAliveTimer().isActive());
    EXPECT_EQ(host.count("ZNS SIGNON SETUP"), 2);
    EXPECT_EQ(host.count("ZNS AV CODE"), 2);
    EXPECT_EQ(host.server.connectionsServed(), 2);
}

// A reset is a socket error, 10054 (WSAECONNRESET), reported by recv. An orderly close in the
// middle of a reply gives no socket error, so its code is 0 and only the action names the loss.
INSTANTIATE_TEST_SUITE_P(Faults, BrokerLostConnectionTest,
                         ::testing::Values(LostCase{"Reset", ReplyFault::Kind::Reset, 10054, "recv"},
                                           LostCase{"ClosedMidReply", ReplyFault::Kind::CloseMidReply, 0,
                                                    "connection lost"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- keep-alive ----

class BrokerKeepAliveTest : public BrokerCallTest {};

// The lines the host answers with, and the timer interval in milliseconds that must result.
struct TimeOutCase {
    const char* name;
    std::vector<std::string> reply;
    int expectedInterval;
};

void PrintTo(const TimeOutCase& c, std::ostream* os) {
    *os << c.name;
}

class GetBrokerInfoTest : public BrokerCallTest, public ::testing::WithParamInterface<TimeOutCase> {};

TEST_P(GetBrokerInfoTest, SetsTheKeepAliveFromTheHostTimeOut) {
    host.setLines("KQM GET BROKER INFO", GetParam().reply);
    // A value that differs from the default, so the rows expecting 5000 show that the interval was
    // left alone and not reset.
    broker->keepAliveTimer().setInterval(5000);
    GetBrokerInfo(*broker);
    EXPECT_EQ(broker->keepAliveTimer().interval(), GetParam().expectedInterval);
    EXPECT_EQ(host.count("ZNS GET USER INFO"), 1);
}

// The interval is 45 % of the host's time-out, turned from seconds into milliseconds: 180 s gives
// 81 s, or 81000. At 15 s it is 6750; 14, 0 or no line at all leave the timer unchanged. For the
// last row, 4772186 times 450 is 2147483700, just past the largest int, 2147483647.
INSTANTIATE_TEST_SUITE_P(TimeOuts, GetBrokerInfoTest,
                         ::testing::Values(TimeOutCase{"ThreeMinutes", {"180"}, 81000},
                                           TimeOutCase{"Fifteen", {"15"}, 6750},
                                           TimeOutCase{"Fourteen", {"14"}, 5000},
                                           TimeOutCase{"Zero", {"0"}, 5000}, TimeOutCase{"NoLine", {}, 5000},
                                           // 45 % of it in ms would overflow an int: held to the largest.
                                           TimeOutCase{"BeyondTheTimer", {"4772186"}, 2147483647}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refusal here is shown to the user in a dialog and goes no further, and the timer keeps its
// default interval. The connection can be used without this information.
TEST_F(BrokerKeepAliveTest, BrokerInfoFailureIsShownAndDoesNotRaise) {
    host.setReply("KQM GET BROKER INFO", HostReply::refused("No info for you."));
    EXPECT_NO_THROW(GetBrokerInfo(*broker));
    EXPECT_EQ(dialogs.texts, (std::vector<std::string>{
                                 "A problem was encountered getting Broker information.  No info for you."}));
    EXPECT_EQ(broker->keepAliveTimer().interval(), kDefaultKeepAliveInterval);
}

// Unlike a refusal, a reply that can't be read as a number is not caught and reaches the caller.
TEST_F(BrokerKeepAliveTest, BrokerInfoThatIsNotANumberIsAConversionError) {
    host.setLines("KQM GET BROKER INFO", {"soon"});
    EXPECT_THROW(GetBrokerInfo(*broker), EConvertError);
}

// The keep-alive uses the caller's own broker, perhaps between filling the parameters and calling.
// So it must send its own procedure, version and empty parameter list, then put back everything it
// replaced, even the clearing switch.
TEST_F(BrokerKeepAliveTest, KeepAliveSendsImHereAndLeavesTheCallerAlone) {
    broker->setClearParameters(false);
    setLiteral(broker->Param(), 0, "mine");
    broker->Param()[1].ParamType = ptList;
    broker->Param()[1].Mult.set("S", "v");
    broker->setRemoteProcedure("MY PROCEDURE");
    broker->setRpcVersion("2.5");

    broker->KeepAlive();

    // Exactly one request, without the caller's parameters: leftovers in the list would change
    // these bytes.
    EXPECT_EQ(host.server.rawRequests(), (std::vector<std::string>{expectedRequest("KQM IM HERE", "1.106")}));
    EXPECT_FALSE(broker->ClearParameters());
    EXPECT_EQ(broker->RemoteProcedure(), "MY PROCEDURE");
    EXPECT_EQ(broker->RpcVersion(), "2.5");
    ASSERT_EQ(broker->Param().Count(), 2);
    EXPECT_EQ(broker->Param()[0].ParamType, ptLiteral);
    EXPECT_EQ(broker->Param()[0].Value, "mine");
    EXPECT_EQ(broker->Param()[1].ParamType, ptList);
    EXPECT_EQ(broker->Param()[1].Mult.value("S"), "v");
}

// Lets the event loop run (timers fire) until done() holds, for five seconds at the most.
void runEventsUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // The check is repeated on a timer inside the loop, which leaves the loop free to fire the
    // broker's timer in between. Time running out ends the wait just as success does, so callers
    // test their condition again afterwards.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > 5000)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

TEST_F(BrokerKeepAliveTest, TimerSendsTheKeepAlive) {
    // Short enough for the test to see a tick long before its five seconds are over.
    broker->keepAliveTimer().setInterval(20);
    runEventsUntil([&] { return host.count("KQM IM HERE") > 0; });
    EXPECT_GE(host.count("KQM IM HERE"), 1);
    // The timer must go on after a tick, since one message alone would not keep a session alive.
    EXPECT_TRUE(broker->keepAliveTimer().isActive());
}

TEST_F(BrokerKeepAliveTest, KeepAliveFailureGoesToItsEvent) {
    host.setReply("KQM IM HERE", HostReply::refused("Session ended."));
    std::string seen;
    // With this event set, a failed keep-alive is handed over as text and KeepAlive() returns
    // normally. The caller's procedure is put back on this path as well.
    broker->OnKeepAliveFailure = [&](TRPCBroker&, const std::string& message) { seen = message; };
    broker->setRemoteProcedure("MINE");
    EXPECT_NO_THROW(broker->KeepAlive());
    EXPECT_EQ(seen, "Session ended.");
    EXPECT_EQ(broker->RemoteProcedure(), "MINE");
}

// Without the event the error reaches whoever called KeepAlive(), but only after the caller's
// procedure has been restored.
TEST_F(BrokerKeepAliveTest, KeepAliveFailureWithoutEventIsRaisedAgain) {
    host.setReply("KQM IM HERE", HostReply::refused("Session ended."));
    broker->setRemoteProcedure("MINE");
    EXPECT_THROW(broker->KeepAlive(), EBrokerError);
    EXPECT_EQ(broker->RemoteProcedure(), "MINE");
}

// Records what reached the unhandled-error display.
class RecordingUi : public BrokerUi {
public:
    void showUnhandledError(const std::string& message) override { errors.push_back(message); }
    std::vector<std::string> errors;
};

// Here no caller stands above KeepAlive() to catch its error, and an exception must not pass
// through Qt's event loop. It has to end in the BrokerUi display instead.
TEST_F(BrokerKeepAliveTest, FailureFromTheTimerReachesTheUnhandledErrorDisplay) {
    RecordingUi ui;
    BrokerUi::install(&ui);
    host.setReply("KQM IM HERE", HostReply::refused("Session ended."));
    broker->keepAliveTimer().setInterval(20);
    runEventsUntil([&] { return !ui.errors.empty(); });
    // Ticks come every 20 ms, so more than one failure may have been recorded by now. That is why
    // only the first is compared.
    broker->keepAliveTimer().stop();
    ASSERT_FALSE(ui.errors.empty());
    EXPECT_EQ(ui.errors.front(), "Session ended.");
}

// ---- application contexts and shared connections ----

class BrokerContextTest : public BrokerCallTest {};

TEST_F(BrokerContextTest, CreateContextSendsTheEncryptedNameOnTheSameConnection) {
    // Connecting in SetUp already made one such call, which would otherwise make the count below
    // 2.
    host.clearCalls();
    EXPECT_TRUE(broker->CreateContext(kContext));
    const auto calls = host.callsOf("KQM CREATE CONTEXT");
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, HostParam::Kind::Literal);
    // The name must not travel in plain text; decrypting what the host received gives it back.
    EXPECT_NE(calls[0].params[0].value, kContext);
    EXPECT_EQ(decrypt(calls[0].params[0].value), kContext);
    EXPECT_EQ(host.server.connectionsServed(), 1);
    EXPECT_EQ(host.server.connectionCount(), 1);
    EXPECT_EQ(host.server.goodbyesReceived(), 0);
    // The short-lived second entry is gone again once the call is over.
    EXPECT_EQ(BrokerConnections::Count(), 1);
    EXPECT_TRUE(broker->Connected());
}

// The context's short-lived borrower is no broker of its own: a session's worker thread calling it
// reads no settings, and the borrower holds the key of the connection only for its call.
TEST_F(BrokerContextTest, CreateContextReadsNoSettingsAndHoldsTheKeyForItsCall) {
    class CountingRegistry : public MemoryRegistry {
    public:
        // Counts each lookup and passes it on. The method is const in the base class, so the
        // counter has to be mutable.
        std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                              const std::string& name) const override {
            ++reads;
            return MemoryRegistry::readString(root, keyPath, name);
        }
        mutable int reads = 0;
    } counting;
    Registry::install(&counting);
    // Written in the host's handler and read by the test; atomic, so the two may run on different
    // threads.
    std::atomic<int> entriesDuringCall{0};
    host.setHandler("KQM CREATE CONTEXT", [&entriesDuringCall](const HostCall&) {
        entriesDuringCall = BrokerConnections::Count();
        return HostReply::value("1");
    });
    const bool opened = broker->CreateContext(kContext);
    // The fixture's registry goes back before the checks, because counting lives only as long as
    // this test.
    Registry::install(&registry);
    EXPECT_TRUE(opened);
    EXPECT_EQ(counting.reads, 0);
    // While the host answers there are two entries, the broker's and the borrower's. Afterwards
    // only the broker's is left.
    EXPECT_EQ(entriesDuringCall, 2);
    EXPECT_EQ(BrokerConnections::Count(), 1);
}

// Looks at the call that the connect in SetUp made. An empty name is encrypted as well: two
// characters are sent, and they decrypt to nothing.
TEST_F(BrokerContextTest, EveryConnectOpensTheEmptyContext) {
    const auto calls = host.callsOf("KQM CREATE CONTEXT");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params.at(0).value.size(), 2u);
    EXPECT_EQ(decrypt(calls[0].params[0].value), "");
}

// A reply of the host and whether CreateContext must take it as success.
struct ContextReplyCase {
    const char* name;
    const char* reply;
    bool opened;
};

void PrintTo(const ContextReplyCase& c, std::ostream* os) {
    *os << c.name;
}

class ContextReplyTest : public BrokerCallTest, public ::testing::WithParamInterface<ContextReplyCase> {};

// The whole reply has to be "1". "10" begins with the same digit and still counts as not opened,
// as does an empty reply.
TEST_P(ContextReplyTest, OpenedExactlyForOne) {
    host.setReply("KQM CREATE CONTEXT", HostReply::value(GetParam().reply));
    EXPECT_EQ(broker->CreateContext(kContext), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Replies, ContextReplyTest,
                         ::testing::Values(ContextReplyCase{"One", "1", true},
                                           ContextReplyCase{"Zero", "0", false},
                                           ContextReplyCase{"Ten", "10", false},
                                           ContextReplyCase{"Empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrokerContextTest, RefusedContextInQuietModeCopiesLastError) {
    host.setReply("KQM CREATE CONTEXT", HostReply::refused("Context not allowed."));
    broker->ShowErrorMsgs = semQuiet;
    // The call runs on the borrower, so its error text has to be carried over; otherwise the
    // caller would see false and no reason.
    EXPECT_FALSE(broker->CreateContext(kContext));
    EXPECT_EQ(broker->LastError, "Context not allowed.");
}

TEST_F(BrokerContextTest, SharedConnectionClosesWhenTheLastBrokerLetsGo) {
    TRPCBroker second;
    // Borrowing needs the open socket together with the same server and port, all set before
    // setConnected(true). The broker then joins the connection instead of opening one, so the host
    // still counts a single connection.
    second.Socket = broker->Socket;
    second.setServer(broker->Server());
    second.ListenerPort = broker->ListenerPort;
    second.setConnected(true);
    EXPECT_TRUE(second.Connected());
    EXPECT_EQ(host.server.connectionsServed(), 1);
    EXPECT_EQ(BrokerConnections::Count(), 2);

    // The first broker leaves, but the second still has its entry, so no goodbye is sent and the
    // calls after this go through.
    broker->setConnected(false);
    EXPECT_EQ(host.server.goodbyesReceived(), 0);
    second.setRemoteProcedure("TEST LINES");
    second.Call();
    EXPECT_EQ(second.Results(), (std::vector<std::string>{"a", "b"}));

    // No entry for the connection is left now, and only at this point is it closed.
    second.setConnected(false);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
    EXPECT_EQ(BrokerConnections::Count(), 0);
}

TEST_F(BrokerContextTest, ConnectionKeysIgnoreLetterCase) {
    TRPCBroker second;
    second.Socket = broker->Socket;
    second.setServer("LOCALHOST");
    second.ListenerPort = broker->ListenerPort;
    broker->setServer("127.0.0.1"); // still connected: same text
    ASSERT_TRUE(broker->Connected());
    TRPCBroker third;
    third.Socket = broker->Socket;
    third.setServer("localhost");
    third.ListenerPort = broker->ListenerPort;
    second.setConnected(true);
    third.setConnected(true);
    EXPECT_EQ(BrokerConnections::KeyOf(second), "LOCALHOST:" + std::to_string(broker->ListenerPort));
    third.setConnected(false); // the others still use the connection: nothing is closed
    EXPECT_EQ(host.server.goodbyesReceived(), 0);
    second.setConnected(false); // the first broker still uses it, under another spelling
    EXPECT_EQ(host.server.goodbyesReceived(), 0);
    // A broker that lets go forgets the socket even while others keep it open, so it can't close
    // or use it later.
    EXPECT_EQ(second.Socket, 0);
    // The last of the three users, so this one does send the goodbye.
    broker->setConnected(false);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
}

// Both brokers have the same server and port but different sockets. Counting users by the name
// alone would keep the first connection open for the second broker, so each must close its own.
TEST_F(BrokerContextTest, BrokersWithConnectionsOfTheirOwnCloseTheirOwnWhenTheyLetGo) {
    auto second = makeBroker();
    second->setConnected(true);
    ASSERT_NE(second->Socket, broker->Socket);
    ASSERT_EQ(host.server.connectionCount(), 2);
    broker->setConnected(false);
    EXPECT_EQ(broker->Socket, 0);
    EXPECT_EQ(host.server.goodbyesReceived(), 1);
    second->setRemoteProcedure("TEST LINES");
    second->Call();
    EXPECT_EQ(second->Results(), (std::vector<std::string>{"a", "b"}));
    second->setConnected(false);
    EXPECT_EQ(second->Socket, 0);
    EXPECT_EQ(host.server.goodbyesReceived(), 2);
    EXPECT_EQ(BrokerConnections::Count(), 0);
}

TEST_F(BrokerContextTest, BrokerWhoseConnectionWasClosedUnderItDisconnectsAndConnectsAgain) {
    TRPCBroker borrower;
    borrower.Socket = broker->Socket;
    borrower.setServer(broker->Server());
    borrower.ListenerPort = broker->ListenerPort;
    // The borrower needs codes of its own because it signs on for itself further down. With
    // KernelLogIn off they are taken from LogIn() and no window is asked for.
    borrower.KernelLogIn = false;
    borrower.LogIn().AccessCode = kAccessCode;
    borrower.LogIn().VerifyCode = kVerifyCode;
    borrower.setConnected(true);
    CloseConnection(broker->Socket); // closed under both brokers
    borrower.setRemoteProcedure("TEST LINES");
    try {
        borrower.Call();
        ADD_FAILURE() << "a call on a closed connection succeeded";
    } catch (const EBrokerError& error) {
        // 10038 is Winsock's WSAENOTSOCK: the number the broker still holds no longer stands for
        // an open socket.
        EXPECT_EQ(error.Code, 10038);
    }
    EXPECT_FALSE(borrower.Connected());
    // The old number must be forgotten; otherwise the next connect would try to borrow the closed
    // socket again.
    EXPECT_EQ(borrower.Socket, 0);
    borrower.setRemoteProcedure("TEST LINES");
    borrower.Call(); // a connection of its own now
    EXPECT_EQ(borrower.Results(), (std::vector<std::string>{"a", "b"}));
}

// The parameter chooses how the failure stays silent: true sets an OnFailure handler, false uses
// quiet mode.
class QuietConnectFailureTest : public BrokerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuietConnectFailureTest, CallStopsWithTheConnectsError) {
    auto broker = makeBroker();
    broker->ListenerPort = closedPort();
    int failures = 0;
    if (GetParam())
        broker->OnFailure = [&](TRPCBroker&) { ++failures; };
    else
        broker->ShowErrorMsgs = semQuiet;
    broker->setRemoteProcedure("TEST LINES");
    // Call has to connect first, and in both modes a failed connect comes back without an
    // exception. It must then stop and return an empty string instead of sending on a connection
    // that isn't there.
    EXPECT_EQ(broker->CallToString(), "");
    EXPECT_EQ(broker->LastError, BrokerErrorMessage("connect", "WSAECONNREFUSED"));
    // The handler runs once, for the connect. The call that was given up is not reported as a
    // second failure.
    EXPECT_EQ(failures, GetParam() ? 1 : 0);
    EXPECT_FALSE(broker->Connected());
}

INSTANTIATE_TEST_SUITE_P(Modes, QuietConnectFailureTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OnFailure" : "Quiet"; });

} // namespace
} // namespace brokertest
