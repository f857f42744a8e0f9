// The transport against the simulated host on loopback: the call-back handshake, call
// exchanges, the time limit and the draining of a late reply, faults, goodbye and close.
#include "../support/ProcessUse.h"
#include "Cursor.h"
#include "Dialogs.h"
#include "HostServer.h"
#include "NameLookup.h"
#include "Rpcberr.h"
#include "Socket.h"
#include "WSockc.h"
#include "WireProtocol.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tarvikhost;

namespace {

constexpr char kEcho[] = "ECHO";

// Runs the action and returns the broker error it raises; a missing error fails the test.
std::optional<EBrokerError> brokerErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EBrokerError& error) {
        return error;
    }
    ADD_FAILURE() << "no broker error was raised";
    return std::nullopt;
}

std::string workstationName() {
    std::string name;
    EXPECT_TRUE(localHostName(name));
    return officialHostName(name);
}

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// The host closes its side on its own threads: the count of open descriptors once it has come
// back down to the baseline, or after a second.
std::size_t settledDescriptors(std::size_t baseline) {
    std::size_t count = openDescriptors();
    for (int wait = 0; wait < 100 && count > baseline; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = openDescriptors();
    }
    return count;
}

class RecordingDialogs : public Dialogs {
public:
    explicit RecordingDialogs(const HostServer& host) : host_(host) {}
    Answer showMessage(const std::string& text, const std::string&, Buttons, Icon) override {
        texts.push_back(text);
        requestsAtMessage = host_.rawRequests().size();
        cursorWasDefault = Cursor::current().isDefault();
        return Answer::Ok;
    }
    std::vector<std::string> texts;
    std::size_t requestsAtMessage = 0;
    bool cursorWasDefault = false;

private:
    const HostServer& host_;
};

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.listen("127.0.0.1", 0)) << host.errorString();
        // The reply names the call, so that every reply can be matched to its request.
        host.setProcedure(kEcho, [](const HostCall& call) {
            return HostReply::value("echo:" + (call.params.empty() ? std::string() : call.params[0].value));
        });
        Cursor::current().restoreDefault();
    }
    void TearDown() override {
        for (const int handle : opened)
            CloseConnection(handle);
        EXPECT_TRUE(Cursor::current().isDefault());
    }

    int open(int timeLimit = 1, bool debugMode = false) {
        const int handle = OpenConnection(debugMode, "127.0.0.1", host.port(), timeLimit);
        opened.push_back(handle);
        return handle;
    }

    std::string echo(int handle, const std::string& value, int timeLimit = 1) {
        TParams params;
        params[0].ParamType = ptLiteral;
        params[0].Value = value;
        std::string first, second;
        return CallProcedure(handle, kEcho, "0", params, timeLimit, first, second);
    }

    void expectError(const std::function<void()>& action, const std::string& expectedAction, int code,
                     const std::string& codeText) {
        const auto error = brokerErrorOf(action);
        ASSERT_TRUE(error);
        EXPECT_EQ(expectedAction, error->Action);
        EXPECT_EQ(code, error->Code);
        EXPECT_EQ(codeText, error->CodeText);
        EXPECT_TRUE(Cursor::current().isDefault()) << "hourglass left after " << expectedAction;
    }

    HostServer host;
    std::vector<int> opened;
};

TEST_F(TransportTest, ConnectCallAndGoodbyeGoOverTheCallBackConnection) {
    const int handle = open();
    EXPECT_GT(handle, 0);
    EXPECT_EQ(1, host.connectionCount());
    EXPECT_TRUE(Cursor::current().isDefault());

    // The connect message announces the address the listener is bound to, which is the
    // interface that reached the host.
    const std::vector<std::string> handshake = host.rawRequests();
    ASSERT_EQ(1u, handshake.size());
    const std::string marker = "TCPconnect^127.0.0.1^";
    const std::size_t at = handshake[0].find(marker);
    ASSERT_NE(std::string::npos, at) << handshake[0];
    const int port = std::stoi(handshake[0].substr(at + marker.size()));
    EXPECT_EQ("{KQM}" + ConnectBody("127.0.0.1", port, workstationName()), handshake[0]);

    host.clearRawRequests();
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = "ABC";
    TParams expectedParams;
    expectedParams[0].ParamType = ptLiteral;
    expectedParams[0].Value = "ABC";
    std::string first = "stale", second = "stale";
    const std::string reply = CallProcedure(handle, kEcho, "0", params, 1, first, second);
    EXPECT_EQ("echo:ABC", reply);
    EXPECT_EQ("", first);
    EXPECT_EQ("", second);
    ASSERT_EQ(1u, host.rawRequests().size());
    EXPECT_EQ("{KQM}" + BuildRequest(kEcho, "0", expectedParams), host.rawRequests()[0]);

    CloseConnection(handle);
    opened.clear();
    EXPECT_EQ(1, host.goodbyesReceived());
    EXPECT_EQ(0, host.connectionCount());
    expectError([&] { SendAndReceive(handle, GoodbyeBody()); }, "send", 10038, "WSAENOTSOCK");
}

TEST_F(TransportTest, ReplyLinesAndFirstPacketComeBack) {
    host.setProcedure("LINES", [](const HostCall&) { return HostReply::lines({"one", "two^2", "three"}); });
    host.setProcedure("REFUSED", [](const HostCall&) { return HostReply::refused("no access"); });
    const int handle = open();
    TParams params;
    std::string first, second;
    EXPECT_EQ((std::vector<std::string>{"one", "two^2", "three"}),
              SplitReplyLines(CallProcedure(handle, "LINES", "0", params, 1, first, second)));
    CallProcedure(handle, "REFUSED", "0", params, 1, first, second);
    EXPECT_EQ("no access", first);
}

TEST_F(TransportTest, LargeReplyInManyChunksIsJoined) {
    std::string large(200 * 1024, 'x');
    for (std::size_t i = 0; i < large.size(); i += 1000)
        large[i] = static_cast<char>('a' + i / 1000 % 26);
    host.setProcedure("LARGE", [&](const HostCall&) { return HostReply::value(large); });
    ReplyFault chunked;
    chunked.kind = ReplyFault::Kind::Chunked;
    chunked.chunkSize = 7000;
    host.setProcedureFault("LARGE", chunked);
    const int handle = open();
    TParams params;
    std::string first, second;
    EXPECT_EQ(large, CallProcedure(handle, "LARGE", "0", params, 1, first, second));
    EXPECT_EQ("echo:after", echo(handle, "after"));
}

// A reply the host keeps back until the test releases it: the call waiting for it is cut off
// for certain, however loaded the machine is.
ReplyFault heldOnce() {
    ReplyFault fault;
    fault.kind = ReplyFault::Kind::Hold;
    fault.times = 1;
    return fault;
}

TEST_F(TransportTest, LateReplyIsCutOffThenDrainedBeforeTheNextCall) {
    const int handle = open();
    host.setProcedureFault(kEcho, heldOnce());
    expectError([&] { echo(handle, "first", 0); }, "recv", 10004, "WSAEINTR");
    host.releaseHeldReplies();
    EXPECT_EQ("echo:second", echo(handle, "second", 5));
    EXPECT_EQ("echo:third", echo(handle, "third"));
}

TEST_F(TransportTest, DrainThatOutlastsTheTimeLimitFailsWithoutSending) {
    const int handle = open();
    host.setProcedureFault(kEcho, heldOnce());
    host.clearRawRequests();
    expectError([&] { echo(handle, "late", 0); }, "recv", 10004, "WSAEINTR");
    expectError([&] { echo(handle, "own", 0); }, "recv", 10004, "WSAEINTR");
    EXPECT_EQ(1u, host.rawRequests().size()) << "a request went out while a reply was due";
    host.releaseHeldReplies();
    EXPECT_EQ("echo:own", echo(handle, "own", 5));
    EXPECT_EQ(2u, host.rawRequests().size());
}

TEST_F(TransportTest, CutOffOnOneConnectionLeavesTheOthersAlone) {
    const int slow = open();
    const int healthy = open();
    host.setProcedureFault(kEcho, heldOnce());
    expectError([&] { echo(slow, "late", 0); }, "recv", 10004, "WSAEINTR");
    EXPECT_EQ("echo:healthy", echo(healthy, "healthy"));
    // Opening and closing another connection leaves the slow one's late reply due.
    CloseConnection(open());
    host.releaseHeldReplies();
    EXPECT_EQ("echo:own", echo(slow, "own", 5));
}

TEST_F(TransportTest, DebugModeBelongsToItsConnection) {
    RecordingDialogs dialogs(host);
    Dialogs::install(&dialogs);
    const int debug = open(1, true);
    Dialogs::install(nullptr);
    open(1, false);
    // Only a wait in debug mode handles events, so only there can the release come in time.
    host.setProcedureFault(kEcho, heldOnce());
    QTimer::singleShot(0, [&] { host.releaseHeldReplies(); });
    EXPECT_EQ("echo:debug", echo(debug, "debug", 0));
}

TEST_F(TransportTest, CloseFromAnEventDuringADebugModeWaitHappensWhenTheExchangeEnds) {
    RecordingDialogs dialogs(host);
    Dialogs::install(&dialogs);
    const int handle = open(1, true);
    Dialogs::install(nullptr);
    opened.clear();
    host.setProcedureFault(kEcho, heldOnce());
    QTimer::singleShot(0, [&] {
        CloseConnection(handle);
        host.releaseHeldReplies();
    });
    EXPECT_EQ("echo:waiting", echo(handle, "waiting"));
    EXPECT_EQ(1, host.goodbyesReceived());
    EXPECT_FALSE(ConnectionIsOpen(handle));
    expectError([&] { echo(handle, "after"); }, "send", 10038, "WSAENOTSOCK");
}

// A clock on which every reading is 50 ms later than the one before, so that waits for a host
// that never answers run out at once, and the time they took can be read off it.
class SteppingClock {
public:
    SteppingClock() {
        readings = 0;
        TransportClock::install(&now);
    }
    ~SteppingClock() { TransportClock::install(nullptr); }
    static std::chrono::milliseconds elapsed() { return kStep * readings.load(); }

private:
    static constexpr std::chrono::milliseconds kStep{50};
    static TransportClock::time_point now() { return TransportClock::time_point{} + kStep * ++readings; }
    static inline std::atomic<int> readings{0};
};

TEST_F(TransportTest, GoodbyeToAHostThatStoppedAnsweringWaitsASecondAtMost) {
    const int handle = open(30);
    opened.clear();
    ReplyFault silent = heldOnce();
    host.setProcedureFault("#BYE#", silent);
    {
        const SteppingClock clock;
        CloseConnection(handle);
        EXPECT_GE(clock.elapsed(), std::chrono::seconds(1));
        EXPECT_LT(clock.elapsed(), std::chrono::seconds(2));
    }
    EXPECT_FALSE(ConnectionIsOpen(handle));
}

TEST_F(TransportTest, BytesAfterTheEndOfAReplyEndTheConnection) {
    // Two replies in one write: the end byte sits inside what arrives, with more behind it.
    host.setProcedure(
        "TWO", [](const HostCall&) { return HostReply::value(std::string("first\x04\0\0second", 14)); });
    const int handle = open();
    TParams params;
    std::string first, second;
    expectError([&] { CallProcedure(handle, "TWO", "0", params, 1, first, second); },
                "recv (bytes after the end of the reply)", 10053, "WSAECONNABORTED");
    EXPECT_FALSE(ConnectionIsOpen(handle));
    expectError([&] { echo(handle, "next"); }, "send", 10057, "WSAENOTCONN");
}

struct CallFaultCase {
    const char* name;
    ReplyFault::Kind kind;
    const char* text;
    const char* action;
    int code;
    const char* codeText;
};

class CallFaultTest : public TransportTest, public ::testing::WithParamInterface<CallFaultCase> {};

TEST_P(CallFaultTest, FailsTheCallWithItsStep) {
    const CallFaultCase& row = GetParam();
    const int handle = open();
    ReplyFault fault;
    fault.kind = row.kind;
    fault.text = row.text;
    host.setProcedureFault(kEcho, fault);
    expectError([&] { echo(handle, "value"); }, row.action, row.code, row.codeText);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CallFaultTest,
    ::testing::Values(
        // An orderly close is no socket error, so the code is 0.
        CallFaultCase{"HostClosesMidReply", ReplyFault::Kind::CloseMidReply, "", "connection lost", 0, "0"},
        CallFaultCase{"HostResets", ReplyFault::Kind::Reset, "", "recv", 10054, "WSAECONNRESET"},
        CallFaultCase{"MError", ReplyFault::Kind::MError, "X^Y<UNDEF>", "X^Y<UNDEF>", 20002,
                      "M Error - Use ^YGER"}),
    [](const auto& info) { return std::string(info.param.name); });

// A loopback port on which nobody listens.
std::uint16_t closedPort() {
    TcpSocket socket;
    std::string address;
    std::uint16_t port = 0;
    EXPECT_TRUE(socket.create() && socket.bind("127.0.0.1", 0) && socket.localAddress(address, port));
    return port;
}

struct ConnectFaultCase {
    const char* name;
    ConnectFault::Kind kind;
    const char* server; // "" = the simulated host
    bool closedPort;
    const char* action;
    int code;
};

class ConnectFaultTest : public TransportTest, public ::testing::WithParamInterface<ConnectFaultCase> {
protected:
    void attempt(int timeLimit) {
        const ConnectFaultCase& row = GetParam();
        ConnectFault fault;
        fault.kind = row.kind;
        fault.text = "busy";
        host.setConnectFault(fault);
        const std::string server = *row.server ? row.server : "127.0.0.1";
        const int port = row.closedPort ? closedPort() : host.port();
        OpenConnection(false, server, port, timeLimit);
    }
};

TEST_P(ConnectFaultTest, FailsWithItsStep) {
    const ConnectFaultCase& row = GetParam();
    const auto error = brokerErrorOf([&] { attempt(1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(row.action, error->Action);
    if (row.code == WinSockCode::HostNotFound)
        EXPECT_TRUE(error->Code == 11001 || error->Code == 11002) << error->Code; // no resolver: try again
    else
        EXPECT_EQ(row.code, error->Code);
    EXPECT_EQ(BrokerErrorCodeText(error->Code), error->CodeText);
    EXPECT_TRUE(Cursor::current().isDefault());
    EXPECT_EQ(0, host.connectionCount());
}

TEST_P(ConnectFaultTest, LeavesNoSocketBehind) {
    const std::size_t before = openDescriptors();
    for (int i = 0; i < 20; ++i)
        brokerErrorOf([&] { attempt(0); });
    EXPECT_EQ(before, settledDescriptors(before));
}

INSTANTIATE_TEST_SUITE_P(
    Handshake, ConnectFaultTest,
    ::testing::Values(
        ConnectFaultCase{"RefusedPort", ConnectFault::Kind::None, "", true, "connect", 10061},
        ConnectFaultCase{"UnknownServerName", ConnectFault::Kind::None, "no-such-host.invalid", false,
                         "connect", WinSockCode::HostNotFound},
        ConnectFaultCase{"HostRefuses", ConnectFault::Kind::ConnectionLost, "", false, "connection lost",
                         10061},
        ConnectFaultCase{"NoCallBack", ConnectFault::Kind::NoCallback, "", false, "accept", 10060},
        ConnectFaultCase{"UnexpectedAnswer", ConnectFault::Kind::OtherText, "", false, "NetCall", 20002}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportTest, FailingGoodbyeRaisesNothingAndClosesTheSocket) {
    const std::size_t before = openDescriptors();
    const int handle = open();
    ReplyFault reset;
    reset.kind = ReplyFault::Kind::Reset;
    host.setProcedureFault("#BYE#", reset);
    EXPECT_NO_THROW(CloseConnection(handle));
    opened.clear();
    EXPECT_TRUE(Cursor::current().isDefault());
    EXPECT_EQ(before, settledDescriptors(before));
    expectError([&] { echo(handle, "gone"); }, "send", 10038, "WSAENOTSOCK");
}

TEST_F(TransportTest, DebugModeShowsTheJobPromptFirstAndHasNoTimeLimit) {
    RecordingDialogs dialogs(host);
    Dialogs::install(&dialogs);
    const int handle = open(1, true);
    Dialogs::install(nullptr);

    ASSERT_EQ(1u, dialogs.texts.size());
    const std::string connect = host.rawRequests().at(0);
    const std::string marker = "TCPconnect^127.0.0.1^";
    const int port = std::stoi(connect.substr(connect.find(marker) + marker.size()));
    EXPECT_EQ("Start M job D EN^KQMTCP\r\nAddr = 127.0.0.1\r\nPort = " + std::to_string(port),
              dialogs.texts[0]);
    EXPECT_EQ(0u, dialogs.requestsAtMessage) << "the connect message went out before the prompt";
    EXPECT_TRUE(dialogs.cursorWasDefault);

    host.setProcedureFault(kEcho, heldOnce());
    // Events go on being handled while a debug-mode call waits; a call made from one of them
    // must not interleave with the waiting one on the same connection.
    std::optional<EBrokerError> nested;
    QTimer::singleShot(0, [&] {
        nested = brokerErrorOf([&] { echo(handle, "nested", 1); });
        host.releaseHeldReplies();
    });
    EXPECT_EQ("echo:slow", echo(handle, "slow", 1));
    ASSERT_TRUE(nested) << "no event was handled during the wait";
    EXPECT_EQ("send", nested->Action);
    EXPECT_EQ(10036, nested->Code);
    EXPECT_EQ("echo:after", echo(handle, "after", 1));
}

// A host of raw bytes on a thread of its own: it takes the connect message, answers "accept",
// calls back, and then does what the test asks on the call-back connection.
class RawHost {
public:
    explicit RawHost(std::function<void(TcpSocket&)> session) : session_(std::move(session)) {
        std::string address;
        EXPECT_TRUE(listener_.create() && listener_.bind("127.0.0.1", 0) &&
                    listener_.localAddress(address, port_) && listener_.listen(1));
        thread_ = std::thread([this] { serve(); });
    }
    ~RawHost() { thread_.join(); }
    RawHost(const RawHost&) = delete;
    RawHost& operator=(const RawHost&) = delete;
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        const Deadline deadline = Deadline::after(std::chrono::seconds(10));
        std::string peer;
        const std::unique_ptr<TcpSocket> first = listener_.accept(deadline, peer);
        if (!first)
            return;
        // "{KQM}", a 5-digit length, then that many bytes.
        std::string message;
        char chunk[512];
        while (message.size() < 10 || message.size() < 10 + std::stoul(message.substr(5, 5))) {
            const long count = first->receive(chunk, sizeof chunk, deadline);
            if (count <= 0)
                return;
            message.append(chunk, static_cast<std::size_t>(count));
        }
        const std::size_t addressAt = message.find("TCPconnect^") + 11;
        const std::size_t portAt = message.find('^', addressAt) + 1;
        const auto port = static_cast<std::uint16_t>(std::stoi(message.substr(portAt)));
        first->sendAll(std::string("\0\0accept\x04", 9), deadline);
        TcpSocket back;
        if (back.create() && back.connect("127.0.0.1", port, deadline))
            session_(back);
    }

    std::function<void(TcpSocket&)> session_;
    TcpSocket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(TransportTest, BytesThatNoRequestAskedForFailTheCallWithNothingSent) {
    // A reply right after the call-back, before any request: taken as the answer to the first
    // request, it would pair every later reply with the wrong call.
    std::promise<void> strayWritten;
    std::atomic<long> requestBytes{-1};
    std::optional<RawHost> raw;
    raw.emplace([&](TcpSocket& back) {
        back.sendAll(std::string("\0\0stray\x04", 8), Deadline::after(std::chrono::seconds(5)));
        strayWritten.set_value();
        char chunk[256];
        requestBytes = back.receive(chunk, sizeof chunk, Deadline::after(std::chrono::seconds(10)));
    });
    const int handle = OpenConnection(false, "127.0.0.1", raw->port(), 1);
    opened.push_back(handle);
    strayWritten.get_future().wait();
    expectError([&] { echo(handle, "own"); }, "send (bytes from the host that no request asked for)", 10053,
                "WSAECONNABORTED");
    EXPECT_FALSE(ConnectionIsOpen(handle));
    raw.reset(); // the host's read ends when the connection does
    EXPECT_LE(requestBytes, 0) << "a request was sent after the stray reply";
}

TEST_F(TransportTest, ReplyLongerThanTheLimitFailsTheCallAndEndsTheConnection) {
    std::optional<RawHost> raw;
    raw.emplace([](TcpSocket& back) {
        const Deadline deadline = Deadline::after(std::chrono::seconds(60));
        char request[512];
        if (back.receive(request, sizeof request, deadline) <= 0)
            return;
        const std::string block(1 << 20, 'x');
        if (!back.sendAll(std::string(2, '\0'), deadline))
            return;
        for (std::size_t sent = 0; sent <= kMaxReplyBytes; sent += block.size())
            if (!back.sendAll(block, deadline))
                return; // the client has given up on the reply
        back.sendAll(std::string(1, kReplyEnd), deadline);
    });
    const int handle = OpenConnection(false, "127.0.0.1", raw->port(), 60);
    opened.push_back(handle);
    expectError([&] { echo(handle, "huge", 60); }, "recv (reply longer than 268435456 bytes)", 10040,
                "WSAEMSGSIZE");
    EXPECT_FALSE(ConnectionIsOpen(handle));
    raw.reset();
}

// A reply that never ends is refused at the limit, with no more than about the limit held for it:
// a buffer that doubles past the limit (and the copy into it) would take twice as much. Measured
// in a process of its own, whose peak resident size starts again just before the call.
TEST(ReplyMemory, AnEndlessReplyHoldsAboutTheLimitAtMost) {
    if (!processuse::heapMeasurable())
        GTEST_SKIP() << "a sanitizer's allocator keeps freed blocks resident";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto endlessReply = [] {
        std::optional<RawHost> raw;
        raw.emplace([](TcpSocket& back) {
            const Deadline deadline = Deadline::after(std::chrono::seconds(60));
            char request[512];
            if (back.receive(request, sizeof request, deadline) <= 0)
                return;
            const std::string block(1 << 20, 'x');
            back.sendAll(std::string(2, '\0'), deadline);
            // Bounded all the same, so that a client that never gives up meets a closed connection.
            for (std::size_t sent = 0; sent < 2 * kMaxReplyBytes; sent += block.size())
                if (!back.sendAll(block, deadline))
                    return;
        });
        const int handle = OpenConnection(false, "127.0.0.1", raw->port(), 60);
        TParams params;
        std::string first, second;
        if (!processuse::restartPeak())
            std::_Exit(3);
        const long before = processuse::statusKb("VmRSS:");
        std::string action;
        try {
            CallProcedure(handle, "ENDLESS", "0", params, 60, first, second);
        } catch (const EBrokerError& error) {
            action = error.Action;
        }
        const long grownKb = processuse::statusKb("VmHWM:") - before;
        CloseConnection(handle);
        raw.reset();
        std::fprintf(stderr, "failed at \"%s\", peak %ld KB above the start\n", action.c_str(), grownKb);
        const long limitKb = static_cast<long>(kMaxReplyBytes / 1024);
        if (action != "recv (reply longer than 268435456 bytes)")
            std::_Exit(2);
        std::_Exit(grownKb <= limitKb + limitKb / 8 ? 0 : 1);
    };
    EXPECT_EXIT(endlessReply(), ::testing::ExitedWithCode(0), "");
}

} // namespace
