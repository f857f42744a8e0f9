// The simulated host's protocol layer against a hand-written POSIX client: handshake with the
// call-back, request decoding, reply bytes, goodbye, fault injection and several clients.
#include "HostServer.h"
#include "test_hostserver_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace tarvikhost;
using namespace rawclient;
using namespace std::chrono_literals;

namespace {

// The length 9 is given because the text starts with zero bytes: a plain C string constructor
// would stop at the first one and leave an empty string. The bytes are 2 zeros, 6 letters and the
// closing 0x04.
const std::string kAcceptReply("\0\0accept\x04", 9);

// Frames text as a normal reply: two zero bytes, the text, then 0x04. reply("x") is 00 00 78 04.
// The first zero sits where a refusal has its length, so a reader can tell the two apart from the
// first byte.
std::string reply(const std::string& text) {
    return std::string(2, '\0') + text + "\x04";
}

// Frames text as a refusal: one length byte, the text, a zero byte, then 0x04. The length is cast
// to a single byte, so text must be at most 255 bytes long for the result to be a valid frame.
std::string refusal(const std::string& text) {
    return static_cast<char>(text.size()) + text + std::string(1, '\0') + "\x04";
}

// Gives each test its own listening server with two stock procedures, ECHO and RECORD. What the
// server's handlers collect is shared with the test body under one mutex, and tests read it
// through the copying accessors below.
class HostServerTest : public ::testing::Test {
protected:
    // Registers the handlers before listening, so the first client already finds them. Port 0 lets
    // the system pick a free port, which tests then read from server.port(); this way test runs
    // side by side do not fight over a number.
    void SetUp() override {
        server.setProcedure("ECHO", [](const HostCall& call) {
            // A call without parameters is answered with an empty text instead of reading
            // params[0], which would not exist.
            return HostReply::value(call.params.empty() ? "" : call.params[0].value);
        });
        // Stores a copy of the call, so a test can inspect the decoded fields after the handler
        // has returned.
        server.setProcedure("RECORD", [this](const HostCall& call) {
            std::lock_guard lock(mutex);
            recorded.push_back(call);
            return HostReply::lines({"ok", "2"});
        });
        server.setConnectionClosedHandler([this](std::uint64_t id) {
            std::lock_guard lock(mutex);
            closed.push_back(id);
        });
        ASSERT_TRUE(server.listen("127.0.0.1", 0)) << server.errorString();
        ASSERT_NE(server.port(), 0);
    }

    // Returns a copy made under the lock, so the caller can compare it while the server goes on
    // reporting closed connections.
    std::vector<std::uint64_t> closedIds() {
        std::lock_guard lock(mutex);
        return closed;
    }
    std::vector<HostCall> recordedCalls() {
        std::lock_guard lock(mutex);
        return recorded;
    }

    std::mutex mutex;
    std::vector<HostCall> recorded;
    std::vector<std::uint64_t> closed;
    HostServer server; // last: its destructor still reports closed connections to the members above
};

TEST_F(HostServerTest, HandshakeAcceptsAndCallsBackOnTheAnnouncedPort) {
    Handshake h;
    ASSERT_TRUE(h.start(server.port()));
    EXPECT_EQ(h.connectReply.bytes, kAcceptReply);
    // The client gives up its first connection before taking the call-back, so the session has to
    // live on the second connection alone. The count of 1 below is that session.
    h.first.reset();
    Socket session = h.awaitCallback();
    ASSERT_TRUE(session.valid());
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(server.connectionsServed(), 1);
    EXPECT_EQ(server.lastConnectionId(), 1u);
    // The connect message is kept among the raw requests as well, which is why tests that look at
    // a later request clear the list or use its last element.
    ASSERT_EQ(server.rawRequests().size(), 1u);
    EXPECT_EQ(server.rawRequests()[0], connectMessage("127.0.0.1", h.callbackPort));
}

TEST_F(HostServerTest, CallsBackThePeerNotTheAnnouncedAddress) {
    // The announced address is one nobody here listens on: the call-back must still reach the
    // loopback listener the connect message came from.
    Handshake h;
    // The announced address comes from a block reserved for documentation, so a server that
    // dialled it would not reach this client.
    ASSERT_TRUE(h.start(server.port(), "192.0.2.1"));
    EXPECT_EQ(h.connectReply.bytes, kAcceptReply);
    EXPECT_TRUE(h.awaitCallback().valid());
}

TEST_F(HostServerTest, WorkedExampleRequestIsDecodedAndKeptByteForByte) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // Drops the connect message, so that index 0 below is the request under test.
    server.clearRawRequests();
    const std::string request = callMessage("RECORD", "0", {{'0', "ABC"}});
    // RECORD answers with the lines "ok" and "2"; they are joined by CR LF, with none after the
    // last line.
    EXPECT_EQ(roundTrip(s, request).bytes, reply("ok\r\n2"));
    ASSERT_EQ(server.rawRequests().size(), 1u);
    EXPECT_EQ(server.rawRequests()[0], request);
    const std::vector<HostCall> calls = recordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].procedure, "RECORD");
    EXPECT_EQ(calls[0].version, "0");
    EXPECT_EQ(calls[0].connectionId, server.lastConnectionId());
    ASSERT_EQ(calls[0].params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, HostParam::Kind::Literal);
    EXPECT_EQ(calls[0].params[0].value, "ABC");
}

TEST_F(HostServerTest, LiteralReferenceAndListWithAnEmptyEntryAreDecoded) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // Keys and values alternate, each with a three-digit length in front, and 000 ends the list:
    // 001 1, 001 A, 001 2, 001 0x01. The literal is split after \x01 because a hex escape would
    // take the following digits into itself.
    const std::string list = "0011" "001A" "0012" "001\x01" "000";
    ASSERT_TRUE(roundTrip(s, callMessage("RECORD", "1.1", {{'0', "lit"}, {'1', "DUZ"}, {'2', ".x"}}, list)).complete);
    const std::vector<HostCall> calls = recordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& p = calls[0].params;
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].kind, HostParam::Kind::Literal);
    EXPECT_EQ(p[0].value, "lit");
    EXPECT_EQ(p[1].kind, HostParam::Kind::Reference);
    EXPECT_EQ(p[1].value, "DUZ");
    EXPECT_EQ(p[2].kind, HostParam::Kind::List);
    EXPECT_EQ(p[2].value, ".x");
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // The second value reaches the handler as the single byte 0x01 it was sent as; the decoder
    // does not turn it into an empty string.
    EXPECT_EQ(p[2].entries, (Entries{{"1", "A"}, {"2", "\x01"}}));
}

TEST_F(HostServerTest, ListFlagWithoutListSectionIsAnEmptyList) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // The parameter is flagged '2' but no list text is passed along. The request must still be
    // decoded and answered, not taken for a malformed one.
    ASSERT_TRUE(roundTrip(s, callMessage("RECORD", "0", {{'2', ".x"}})).complete);
    const std::vector<HostCall> calls = recordedCalls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, HostParam::Kind::List);
    EXPECT_TRUE(calls[0].params[0].entries.empty());
}

TEST_F(HostServerTest, RefusalAndMErrorReplyBytes) {
    server.setProcedure("NO", [](const HostCall&) { return HostReply::refused("Nope!"); });
    server.setProcedure("ERR", [](const HostCall&) { return HostReply::mError("<UNDEF>X+1^RTN"); });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // Eight bytes: the length 5, the five characters of the text, a zero and 0x04. The explicit
    // size keeps the zero inside the string.
    EXPECT_EQ(roundTrip(s, callMessage("NO", "0", {})).bytes, std::string("\x05Nope!\0\x04", 8));
    // An M error travels in the frame of a normal reply and is marked by 0x18 as the first byte of
    // its text, so its first byte is zero, unlike that of a refusal.
    EXPECT_EQ(roundTrip(s, callMessage("ERR", "0", {})).bytes, reply("\x18<UNDEF>X+1^RTN"));
    // Without a handler for unknown names the server refuses the call itself. The message has 45
    // characters, so its length byte is 45.
    EXPECT_EQ(roundTrip(s, callMessage("MISSING", "0", {})).bytes,
              refusal("Remote procedure 'MISSING' is not registered."));
}

TEST_F(HostServerTest, RefusalLongerThanItsLengthByteIsCut) {
    // The length has to fit in one byte. Uncut, 300 would be stored as 300 - 256 = 44, and a
    // client would take the other 256 characters for the rest of the frame.
    server.setProcedure("NO", [](const HostCall&) { return HostReply::refused(std::string(300, 'r')); });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(roundTrip(s, callMessage("NO", "0", {})).bytes,
              refusal(std::string(255, 'r')));
}

TEST_F(HostServerTest, UnknownProcedureHandlerAndThrowingHandler) {
    // Replaces the built-in refusal of unregistered names; the handler sees the name that was
    // called.
    server.setUnknownProcedureHandler([](const HostCall& call) { return HostReply::value("?" + call.procedure); });
    server.setProcedure("THROW", [](const HostCall&) -> HostReply { throw std::runtime_error("boom"); });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(roundTrip(s, callMessage("WHAT", "0", {})).bytes, reply("?WHAT"));
    // The exception's text becomes an M error reply. The literal is split because the 'b' of
    // "boom" is a hex digit and would be read as part of the escape. The ECHO after it shows that
    // the session outlives the exception.
    EXPECT_EQ(roundTrip(s, callMessage("THROW", "0", {})).bytes, reply("\x18" "boom"));
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "still here"}})).bytes, reply("still here"));
}

TEST_F(HostServerTest, GoodbyeIsAnsweredCountedAndClosesTheConnection) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const std::uint64_t id = server.lastConnectionId();
    // The goodbye gets a normal reply with empty text. The checks after it do not wait, so the
    // server has to do its counting and report the closed connection before that reply goes out.
    EXPECT_EQ(roundTrip(s, goodbyeMessage()).bytes, reply(""));
    EXPECT_EQ(server.goodbyesReceived(), 1);
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(closedIds(), std::vector<std::uint64_t>{id});
    EXPECT_TRUE(closedByPeer(s));
    EXPECT_EQ(server.rawRequests().back(), goodbyeMessage());
}

TEST_F(HostServerTest, ClientClosingWithoutGoodbyeEndsTheConnectionOnce) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const std::uint64_t id = server.lastConnectionId();
    s.close();
    // No reply marks the moment the server notices the lost connection, so the test polls for it.
    // Comparing the whole list of ids below also catches a second report for the same connection.
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    EXPECT_EQ(closedIds(), std::vector<std::uint64_t>{id});
    EXPECT_EQ(server.goodbyesReceived(), 0);
}

TEST_F(HostServerTest, ThrowingConnectionClosedHandlerLeavesTheServerServing) {
    std::atomic<int> reports{0};
    // Takes the place of the fixture's handler, so closedIds() stays empty in this test and
    // reports does the counting.
    server.setConnectionClosedHandler([&](std::uint64_t) {
        ++reports;
        throw std::runtime_error("closed handler failed");
    });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    s.close();
    // Waits for the handler to have thrown before the next client connects, so the session below
    // is served after the failure and not ahead of it.
    ASSERT_TRUE(eventually([&] { return server.connectionCount() == 0 && reports == 1; }));
    Socket next = openSession(server.port());
    ASSERT_TRUE(next.valid());
    EXPECT_EQ(roundTrip(next, callMessage("ECHO", "0", {{'0', "alive"}})).bytes, reply("alive"));
    EXPECT_EQ(roundTrip(next, goodbyeMessage()).bytes, reply(""));
    EXPECT_TRUE(eventually([&] { return reports == 2; }));
    server.stop(); // before reports goes
}

TEST_F(HostServerTest, RawRequestsCanBeTurnedOff) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    server.setKeepRawRequests(false);
    // Turning the record off also drops what was kept so far, here the connect message.
    EXPECT_TRUE(server.rawRequests().empty());
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "x"}})).bytes, reply("x"));
    EXPECT_TRUE(server.rawRequests().empty());
    server.setKeepRawRequests(true);
    const std::string request = callMessage("ECHO", "0", {{'0', "y"}});
    EXPECT_EQ(roundTrip(s, request).bytes, reply("y"));
    // Only "y" is there: the "x" call made while the record was off is not added later.
    EXPECT_EQ(server.rawRequests(), std::vector<std::string>{request});
}

TEST_F(HostServerTest, KeepAliveIsAnOrdinaryCall) {
    // The handler returns the version and the number of parameters it was given, so "1.106/0"
    // shows that the call passes through the ordinary decoding and dispatch, and the server does
    // not answer it by itself.
    server.setProcedure("KQM IM HERE", [](const HostCall& call) {
        return HostReply::value(call.version + "/" + std::to_string(call.params.size()));
    });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(roundTrip(s, callMessage("KQM IM HERE", "1.106", {})).bytes, reply("1.106/0"));
}

TEST_F(HostServerTest, TwoClientsAtOnceEachGetTheirOwnReplies) {
    server.setProcedure("WHO", [](const HostCall& call) {
        return HostReply::value(std::to_string(call.connectionId) + ":" + call.params[0].value);
    });
    // The first client's call is slow: the second client is served meanwhile.
    server.setProcedureFault("WHO", {ReplyFault::Kind::Delay, 400ms, "", 1});
    // Each id is read right after its session opens, because lastConnectionId() moves on with the
    // next one.
    Socket a = openSession(server.port());
    const std::uint64_t idA = server.lastConnectionId();
    Socket b = openSession(server.port());
    const std::uint64_t idB = server.lastConnectionId();
    ASSERT_TRUE(a.valid() && b.valid());
    EXPECT_NE(idA, idB);
    EXPECT_EQ(server.connectionCount(), 2);
    ASSERT_TRUE(sendAll(a, callMessage("WHO", "0", {{'0', "a"}})));
    // The reply to b is read first although a sent its call earlier. Both texts start with the id
    // of the connection that was served, so swapped replies would show.
    EXPECT_EQ(roundTrip(b, callMessage("WHO", "0", {{'0', "b"}})).bytes, reply(std::to_string(idB) + ":b"));
    EXPECT_EQ(readReply(a).bytes, reply(std::to_string(idA) + ":a"));
}

TEST_F(HostServerTest, LargeReplyArrivesWhole) {
    // A reply carries no total length, its end is the 0x04 byte; comparing all 200,003 bytes finds
    // a piece lost or repeated when the reply is sent in parts.
    const std::string big(200000, 'x');
    server.setProcedure("BIG", [&](const HostCall&) { return HostReply::value(big); });
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const Received r = roundTrip(s, callMessage("BIG", "0", {}));
    EXPECT_EQ(r.bytes, reply(big));
}

// --- Faults on calls -------------------------------------------------------------------------

TEST_F(HostServerTest, HoldKeepsTheReplyBackUntilReleased) {
    server.setProcedureFault("ECHO", {ReplyFault::Kind::Hold, 0ms, "", -1});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    ASSERT_TRUE(sendAll(s, callMessage("ECHO", "0", {{'0', "late"}})));
    // Waits until the server is really holding the reply. Without this, the check for no bytes
    // could pass simply because the call had not been handled yet.
    ASSERT_TRUE(eventually([&] { return server.heldReplies() == 1; }));
    EXPECT_FALSE(hasBytes(s));
    server.releaseHeldReplies();
    EXPECT_EQ(readReply(s).bytes, reply("late"));
    EXPECT_EQ(0, server.heldReplies());
}

// However loaded the machine, a delayed reply never comes before its delay.
TEST_F(HostServerTest, DelayHoldsTheReplyBackForItsTime) {
    server.setProcedureFault("ECHO", {ReplyFault::Kind::Delay, 300ms, "", -1});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // Taken before the call is sent, so the measured time includes the full delay. Only a lower
    // bound is checked, and the steady clock is not moved by changes to the system time.
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(sendAll(s, callMessage("ECHO", "0", {{'0', "late"}})));
    EXPECT_EQ(readReply(s).bytes, reply("late"));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
}

TEST_F(HostServerTest, FaultTimesLimitsTheCallsItAffects) {
    // The last value is the number of calls the fault applies to. With 2, calls "1" and "2" are
    // refused with the fault's text and call "3" reaches ECHO again.
    server.setProcedureFault("ECHO", {ReplyFault::Kind::Refuse, 0ms, "Not now", 2});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const std::string refused = refusal("Not now");
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "1"}})).bytes, refused);
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "2"}})).bytes, refused);
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "3"}})).bytes, reply("3"));
}

TEST_F(HostServerTest, MErrorFaultReplacesTheReply) {
    server.setProcedureFault("ECHO", {ReplyFault::Kind::MError, 0ms, "<STORE>", -1});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // The fault's text follows the 0x18 mark and nothing of ECHO's own "x" is left in the reply.
    EXPECT_EQ(roundTrip(s, callMessage("ECHO", "0", {{'0', "x"}})).bytes, reply("\x18<STORE>"));
}

TEST_F(HostServerTest, CloseMidReplySendsPartOfTheTextThenCloses) {
    server.setProcedureFault("ECHO", {ReplyFault::Kind::CloseMidReply, 0ms, "", 1});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const Received r = roundTrip(s, callMessage("ECHO", "0", {{'0', "abcdefgh"}}));
    EXPECT_TRUE(r.closed);
    EXPECT_FALSE(r.complete);
    // Half of the eight characters are sent behind the two zero bytes, 2 + 4 = 6 bytes. The
    // closing 0x04 is missing, which is why the reply does not count as complete.
    EXPECT_EQ(r.bytes, std::string("\0\0abcd", 6));
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return closedIds().size() == 1u; })); // reported after the close
}

TEST_F(HostServerTest, ResetIsSeenAsConnectionReset) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // The fault is tied to the id of the open session, so it has to be set after openSession has
    // returned and the id is known.
    server.setConnectionFault(server.lastConnectionId(), {ReplyFault::Kind::Reset, 0ms, "", 1});
    const Received r = roundTrip(s, callMessage("ECHO", "0", {{'0', "x"}}));
    EXPECT_EQ(r.error, WinSockCode::ConnectionReset);
    EXPECT_TRUE(r.bytes.empty());
}

TEST_F(HostServerTest, ChunkedReplyArrivesInSeveralReads) {
    // The fifth value is the size of a piece and 20ms the pause between pieces. The framed reply
    // has 2 + 10 + 1 = 13 bytes, sent as 4, 4, 4 and 1.
    server.setProcedureFault("ECHO", {ReplyFault::Kind::Chunked, 20ms, "", 1, 4});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const Received r = roundTrip(s, callMessage("ECHO", "0", {{'0', "0123456789"}}));
    EXPECT_EQ(r.bytes, reply("0123456789"));
    // Three reads are enough although four pieces are sent, because TCP may hand two neighbouring
    // pieces over in one read.
    EXPECT_GE(r.reads, 3);
}

TEST_F(HostServerTest, ConnectionFaultAffectsOnlyThatConnection) {
    Socket a = openSession(server.port());
    const std::uint64_t idA = server.lastConnectionId();
    Socket b = openSession(server.port());
    ASSERT_TRUE(a.valid() && b.valid());
    server.setConnectionFault(idA, {ReplyFault::Kind::Refuse, 0ms, "A only", -1});
    // The session without the fault is used first while the fault is already set, so a fault
    // applied to the next call on whatever connection would be caught here.
    EXPECT_EQ(roundTrip(b, callMessage("ECHO", "0", {{'0', "b"}})).bytes, reply("b"));
    EXPECT_EQ(roundTrip(a, callMessage("ECHO", "0", {{'0', "a"}})).bytes, refusal("A only"));
}

TEST_F(HostServerTest, GoodbyeCanBeFaultedLikeAProcedure) {
    // Faults find the goodbye under the name "#BYE#", as if it were a procedure. It is still
    // counted as received and ends the connection, even though the client sees a reset and no
    // reply.
    server.setProcedureFault("#BYE#", {ReplyFault::Kind::Reset, 0ms, "", 1});
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    EXPECT_EQ(roundTrip(s, goodbyeMessage()).error, WinSockCode::ConnectionReset);
    EXPECT_EQ(server.goodbyesReceived(), 1);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(HostServerTest, ConnectionFaultAppliesToTheGoodbyeToo) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    server.setConnectionFault(server.lastConnectionId(), {ReplyFault::Kind::CloseMidReply, 0ms, "", -1});
    const Received r = roundTrip(s, goodbyeMessage());
    EXPECT_TRUE(r.closed);
    // The goodbye's reply has an empty text, so half of it is nothing: the two zero bytes arrive
    // and the 0x04 does not.
    EXPECT_EQ(r.bytes, std::string(2, '\0'));
    EXPECT_TRUE(eventually([&] { return closedIds().size() == 1u; })); // reported after the close
}

// --- Faults on the handshake -----------------------------------------------------------------

struct ConnectFaultCase {
    const char* name;
    ConnectFault fault;
    // The text expected in the answer to the connect message, without its framing.
    std::string replyText;
};

// GoogleTest finds this by argument type and uses it to print the parameter; without it a failure
// would show the raw bytes of the struct.
void PrintTo(const ConnectFaultCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds the parameter to the existing fixture through WithParamInterface, since HostServerTest
// already derives from Test and TestWithParam would bring in a second Test base.
class ConnectFaultTest : public HostServerTest, public ::testing::WithParamInterface<ConnectFaultCase> {};

TEST_P(ConnectFaultTest, AnswersAndNeverCallsBack) {
    server.setConnectFault(GetParam().fault);
    Handshake h;
    ASSERT_TRUE(h.start(server.port()));
    EXPECT_EQ(h.connectReply.bytes, reply(GetParam().replyText));
    // A missing call-back can only be shown by waiting for a while. The connection still counts as
    // served below, but no session exists, so connectionCount() stays 0.
    EXPECT_FALSE(h.awaitCallback(300ms).valid());
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(server.connectionsServed(), 1);
    // Cleared, the next client is called back again.
    server.clearFaults();
    EXPECT_TRUE(openSession(server.port()).valid());
}

// With NoCallback the client gets the same "accept" as in a good handshake, so only the missing
// call-back tells it that something went wrong.
INSTANTIATE_TEST_SUITE_P(
    Handshake, ConnectFaultTest,
    ::testing::Values(
        ConnectFaultCase{"ConnectionLost", {ConnectFault::Kind::ConnectionLost, ""}, "(connection lost)"},
        ConnectFaultCase{"OtherText", {ConnectFault::Kind::OtherText, "go away"}, "go away"},
        ConnectFaultCase{"NoCallback", {ConnectFault::Kind::NoCallback, ""}, "accept"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Malformed input -------------------------------------------------------------------------

struct MalformedCase {
    const char* name;
    std::string bytes;
};

// Literal items whose parameter text is exactly size bytes (items of 1002 bytes, a shorter last).
std::vector<Item> itemsFilling(std::size_t size) {
    std::vector<Item> items;
    // An item of 998 characters takes 1002 bytes, 4 of them framing. For 99965 the loop runs 99
    // times and leaves 767 bytes, so the last item has 763 characters. The size must be at least
    // 4, or the unsigned subtraction below would wrap.
    for (; size > 1002 + 4; size -= 1002)
        items.emplace_back('0', std::string(998, 'v'));
    items.emplace_back('0', std::string(size - 4, 'w'));
    return items;
}

// With a five-digit total a request holds at most 99999 bytes: "ECHO" with 99965 bytes of
// parameter text is that long. One byte more cannot be announced: its total would wrap to 00000.
TEST_F(HostServerTest, RequestOfTheLargestSizeIsServed) {
    const std::string request = callMessage("ECHO", "0", itemsFilling(99965));
    // Five characters of prefix come first, then the five digits of the total. This confirms that
    // the request built here really sits at the limit.
    ASSERT_EQ(request.substr(5, 5), "99999");
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // ECHO returns its first parameter alone, which is the first full item of 998 characters.
    EXPECT_EQ(roundTrip(s, request).bytes, reply(std::string(998, 'v')));
}

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

class MalformedMessageTest : public HostServerTest, public ::testing::WithParamInterface<MalformedCase> {};

// The broken bytes go out on a session that has completed its handshake. The server has to drop
// that session and report it once, while a new client is served as usual.
TEST_P(MalformedMessageTest, ClosesThatConnectionAndKeepsServing) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    ASSERT_TRUE(sendAll(s, GetParam().bytes));
    EXPECT_TRUE(closedByPeer(s));
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    EXPECT_TRUE(eventually([&] { return closedIds().size() == 1u; })); // reported after the close
    Socket next = openSession(server.port());
    ASSERT_TRUE(next.valid());
    EXPECT_EQ(roundTrip(next, callMessage("ECHO", "0", {{'0', "fine"}})).bytes, reply("fine"));
}

// The first two cases damage the header of a goodbye, whose total 00010 counts the ten bytes
// "00005#BYE#". In BodyNotAMessage the total is right and the content is not. SecondConnectMessage
// is well formed but arrives when a session is already open.
INSTANTIATE_TEST_SUITE_P(
    Session, MalformedMessageTest,
    ::testing::Values(
        MalformedCase{"WrongPrefix", "{XYZ}00010" "00005#BYE#"},
        MalformedCase{"TotalNotDigits", "{KQM}00a10" "00005#BYE#"},
        MalformedCase{"BodyNotAMessage", "{KQM}00005" "hello"},
        MalformedCase{"ParameterPastItsBlock", "{KQM}00030|\x01" "0" "00022" "007KQM;;;;" "00007" "0E^00009"},
        MalformedCase{"SecondConnectMessage", connectMessage("127.0.0.1", 1)},
        MalformedCase{"RequestOneBytePastTheLimit", callMessage("ECHO", "0", itemsFilling(99966))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServerTest, ConnectionThatDiesMidMessageIsClosedQuietly) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const std::string request = callMessage("ECHO", "0", {{'0', "abc"}});
    // The announced total promises three bytes more than are sent, so the server is still waiting
    // for them when the connection goes away.
    ASSERT_TRUE(sendAll(s, request.substr(0, request.size() - 3)));
    s.reset();
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
    EXPECT_EQ(server.rawRequests().size(), 1u); // only the connect message was whole
}

TEST_F(HostServerTest, MalformedConnectMessageGetsNoAnswer) {
    Socket first = connectTo(server.port());
    // The lengths add up, 2 + 5 + 5 + 11 = 23, so the message is read whole; but its text ends at
    // the caret, with no address or port for a call-back.
    ASSERT_TRUE(sendAll(first, "{KQM}00023|\x05" "1.108" "00011TCPconnect^"));
    EXPECT_TRUE(closedByPeer(first));
    EXPECT_EQ(server.connectionCount(), 0);
}

// --- Limits ----------------------------------------------------------------------------------

// Clients that hold a connection and say nothing, each as one stage of the protocol.
struct SilentClientCase {
    const char* name;
    std::function<Socket(std::uint16_t port)> connect; // a connection left waiting
};

void PrintTo(const SilentClientCase& c, std::ostream* os) {
    *os << c.name;
}

class SilentClientTest : public HostServerTest, public ::testing::WithParamInterface<SilentClientCase> {};

TEST_P(SilentClientTest, IsClosedAtItsLimitWhileOthersAreServed) {
    // Short limits are set before either client connects. The 5s waits below are generous ceilings
    // for a loaded machine, not the expected times.
    server.setLimits({200ms, 300ms, 100});
    Socket silent = GetParam().connect(server.port());
    ASSERT_TRUE(silent.valid());
    Socket busy = openSession(server.port());
    ASSERT_TRUE(busy.valid());
    // Shows that the silent client does not block the server: another session opens and gets its
    // answer meanwhile.
    EXPECT_EQ(roundTrip(busy, callMessage("ECHO", "0", {{'0', "served"}})).bytes, reply("served"));
    EXPECT_TRUE(closedByPeer(silent, 5s));
    EXPECT_TRUE(closedByPeer(busy, 5s)) << "an idle session ends too";
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
}

// Four stages at which a client can fall silent: before its first byte, within the connect
// message, after the handshake, and within a request.
INSTANTIATE_TEST_SUITE_P(
    Limits, SilentClientTest,
    ::testing::Values(SilentClientCase{"NoConnectMessage",
                                       [](std::uint16_t port) { return connectTo(port); }},
                      SilentClientCase{"HalfAConnectMessage",
                                       [](std::uint16_t port) {
                                           Socket s = connectTo(port);
                                           // Twenty bytes hold the ten-byte header and part of the
                                           // content, so the server knows how much is to come and
                                           // waits for it.
                                           sendAll(s, connectMessage("127.0.0.1", 1).substr(0, 20));
                                           return s;
                                       }},
                      SilentClientCase{"IdleSession", [](std::uint16_t port) { return openSession(port); }},
                      SilentClientCase{"HalfARequest",
                                       [](std::uint16_t port) {
                                           Socket s = openSession(port);
                                           // Twelve bytes are the header and the first two bytes
                                           // of the content.
                                           sendAll(s, callMessage("ECHO", "0", {{'0', "x"}}).substr(0, 12));
                                           return s;
                                       }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServerTest, ConnectionsPastTheCapAreRefusedAndTheOthersServed) {
    ServerLimits limits;
    limits.maxConnections = 2;
    server.setLimits(limits);
    Socket a = openSession(server.port());
    Socket b = openSession(server.port());
    ASSERT_TRUE(a.valid() && b.valid());

    Handshake refused;
    ASSERT_TRUE(refused.start(server.port()));
    // A client past the cap gets a framed answer before the close, so it can tell a refusal from a
    // broken network.
    EXPECT_EQ(refused.connectReply.bytes, reply("(connection lost)"));
    EXPECT_TRUE(closedByPeer(refused.first));
    // Checked before the retries below, since those can be refused too and would raise the count.
    EXPECT_EQ(server.connectionsRefused(), 1);
    EXPECT_EQ(roundTrip(a, callMessage("ECHO", "0", {{'0', "a"}})).bytes, reply("a"));

    EXPECT_EQ(roundTrip(b, goodbyeMessage()).bytes, reply(""));
    Socket c;
    // Tries again until a session opens, because the place may become free a little after the
    // goodbye was answered.
    EXPECT_TRUE(eventually([&] { return (c = openSession(server.port())).valid(); }))
        << "a place freed is taken again";
    EXPECT_EQ(roundTrip(c, callMessage("ECHO", "0", {{'0', "c"}})).bytes, reply("c"));
}

// Connections that never sign on take places of their own, so signed-on sessions keep theirs.
class SignOnLimitTest : public HostServerTest {
protected:
    // The base set-up has to run as well, as it starts the server. SIGNON marks the calling
    // connection as signed on from inside its handler; a session that has not called it still
    // takes a handshake place.
    void SetUp() override {
        HostServerTest::SetUp();
        server.setProcedure("SIGNON", [this](const HostCall& call) {
            server.markSignedOn(call.connectionId);
            return HostReply::value("1");
        });
    }
    // Sets the total of handshake places, the places per address and the time to sign on. It
    // starts from a fresh ServerLimits, so the other limits have their defaults.
    void limit(int maxHandshakes, int perAddress, std::chrono::milliseconds signOnTime) {
        ServerLimits limits;
        limits.maxHandshakes = maxHandshakes;
        limits.maxHandshakesPerAddress = perAddress;
        limits.signOnTimeout = signOnTime;
        server.setLimits(limits);
    }
    // Holds a handshake place: connected, nothing said.
    Socket silentFrom(const char* address) {
        // A client's connect can succeed before the server has accepted the connection. Waiting
        // for the count to rise means the place is really taken on return, and gives several
        // silent clients a known order of age.
        const int before = server.connectionsServed();
        Socket s = connectTo(server.port(), address);
        EXPECT_TRUE(eventually([&] { return server.connectionsServed() == before + 1; }));
        return s;
    }
    Socket signedOnSession(const char* address = "127.0.0.1") {
        Socket s = openSession(server.port(), address);
        EXPECT_EQ(roundTrip(s, callMessage("SIGNON", "0", {})).bytes, reply("1"));
        return s;
    }
};

TEST_F(SignOnLimitTest, OneAddressHoldsOnlyItsShareOfHandshakes) {
    // The total of 100 is far from reached, so the refusal of the third connection can come only
    // from the limit of 2 per address.
    limit(100, 2, 10s);
    const Socket a = silentFrom("127.0.0.1");
    const Socket b = silentFrom("127.0.0.1");
    Handshake third;
    ASSERT_TRUE(third.start(server.port()));
    EXPECT_EQ(third.connectReply.bytes, reply("(connection lost)"));
    EXPECT_EQ(server.connectionsRefused(), 1);

    Socket other = openSession(server.port(), "127.0.0.2");
    ASSERT_TRUE(other.valid()) << "another address is served";
    EXPECT_EQ(roundTrip(other, callMessage("ECHO", "0", {{'0', "served"}})).bytes, reply("served"));
}

TEST_F(SignOnLimitTest, FullHandshakesLeaveSignedOnSessionsServed) {
    limit(2, 2, 10s);
    // Signed on before the places fill up, this session no longer takes one of the two.
    Socket session = signedOnSession();
    const Socket a = silentFrom("127.0.0.2");
    const Socket b = silentFrom("127.0.0.3");
    Handshake refused;
    // The two places are held by two addresses with one each. The newcomer would hold one as well,
    // no fewer than they do, so nobody has to make room and it is refused.
    ASSERT_TRUE(refused.start(server.port(), "127.0.0.4", "127.0.0.4"));
    EXPECT_EQ(refused.connectReply.bytes, reply("(connection lost)"));
    EXPECT_EQ(roundTrip(session, callMessage("ECHO", "0", {{'0', "served"}})).bytes, reply("served"));
}

TEST_F(SignOnLimitTest, AnAddressHoldingTheMostHandshakesGivesWayToOneHoldingFewer) {
    limit(2, 2, 10s);
    // One address takes both places. The newcomer's address holds none, so the older of the two
    // connections is closed for it and newer stays.
    const Socket older = silentFrom("127.0.0.2");
    const Socket newer = silentFrom("127.0.0.2");
    Socket other = openSession(server.port(), "127.0.0.3");
    ASSERT_TRUE(other.valid()) << "the newcomer was kept out";
    EXPECT_EQ(roundTrip(other, callMessage("ECHO", "0", {{'0', "served"}})).bytes, reply("served"));
    EXPECT_TRUE(closedByPeer(older)) << "the oldest handshake keeps its place";
    // The connection that had to give way was closed, not refused, so it is not in this count.
    EXPECT_EQ(server.connectionsRefused(), 0);

    Handshake same;
    // Now each of the two addresses has one place, as other has not signed on. A second one for
    // this address would come at the expense of an equal, so it is refused.
    ASSERT_TRUE(same.start(server.port(), "127.0.0.2", "127.0.0.2"));
    EXPECT_EQ(same.connectReply.bytes, reply("(connection lost)")) << "an equal share takes no place";
}

// A client that sends keep-alives every so often until the host closes the connection; the
// time that took, or nothing when the host kept it open for the whole limit.
std::optional<std::chrono::steady_clock::duration> keptAliveUntilClosed(const Socket& s,
                                                                        std::chrono::seconds limit) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < limit) {
        const Received r = roundTrip(s, callMessage("ECHO", "0", {{'0', "here"}}));
        // An incomplete reply is taken as the sign that the host closed the connection. The limit
        // is looked at between calls, so the loop can run over it by one round trip.
        if (!r.complete)
            return std::chrono::steady_clock::now() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the pace of a client's keep-alive, not a wait for the host
    }
    return std::nullopt;
}

TEST_F(SignOnLimitTest, KeepAlivesDoNotExtendTheTimeToSignOn) {
    limit(100, 16, 300ms);
    const Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    // The calls come about every 50ms and would keep an idle limit from running out. The 300ms to
    // sign on must end the session all the same, as SIGNON is never called here.
    const auto closedAfter = keptAliveUntilClosed(s, 5s);
    EXPECT_TRUE(closedAfter) << "the session outlived its time to sign on";
    EXPECT_TRUE(eventually([&] { return server.connectionCount() == 0; }));
}

TEST_F(SignOnLimitTest, ASignedOnSessionOutlivesTheTimeToSignOn) {
    limit(100, 16, 300ms);
    const Socket s = signedOnSession();
    // One second is more than three times the limit of 300ms, so a limit still applied after
    // signing on would have closed the session by then.
    EXPECT_FALSE(keptAliveUntilClosed(s, 1s)) << "a signed-on session was closed";
}

// --- Lifecycle -------------------------------------------------------------------------------

TEST_F(HostServerTest, StopWithOpenConnectionsAndPendingRepliesReturnsPromptly) {
    // With a reply due only after 10s, stop() has to break off the wait: finishing within the 2s
    // checked below is not possible by sitting it out.
    server.setProcedureFault("ECHO", {ReplyFault::Kind::Delay, 10s, "", -1});
    Socket busy = openSession(server.port());
    Socket idle = openSession(server.port());
    ASSERT_TRUE(busy.valid() && idle.valid());
    ASSERT_TRUE(sendAll(busy, callMessage("ECHO", "0", {{'0', "never"}})));
    Socket silent = connectTo(server.port()); // connected, says nothing
    // Makes sure the silent connection has been accepted too, so that stop() has all three to
    // close.
    ASSERT_TRUE(eventually([&] { return server.connectionsServed() == 3; }));

    const auto started = std::chrono::steady_clock::now();
    server.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_TRUE(closedByPeer(busy));
    EXPECT_TRUE(closedByPeer(idle));
    EXPECT_TRUE(closedByPeer(silent));
    EXPECT_EQ(server.connectionCount(), 0);
    // Two reports for three connections: the silent one never completed a handshake, so it was no
    // session and is not reported.
    EXPECT_EQ(closedIds().size(), 2u);
    EXPECT_FALSE(connectTo(server.port()).valid());
}

TEST_F(HostServerTest, ListensAgainAfterStopWithFreshIds) {
    Socket s = openSession(server.port());
    ASSERT_TRUE(s.valid());
    const std::uint64_t firstId = server.lastConnectionId();
    server.stop();
    ASSERT_TRUE(server.listen());
    // The port is read again, because listen() may have settled on another one than before the
    // stop.
    Socket again = openSession(server.port());
    ASSERT_TRUE(again.valid());
    // Ids go on rising over a restart, so an id remembered from before cannot be mistaken for a
    // new connection, while the count of served connections starts again from zero.
    EXPECT_GT(server.lastConnectionId(), firstId);
    EXPECT_EQ(server.connectionsServed(), 1);
}

// Needs no fixture, as it is about listen() itself. The first server takes a free port and the
// second asks for that same one; the failure comes back as false with a text in errorString().
TEST(HostServerListen, BusyPortIsReported) {
    HostServer first;
    ASSERT_TRUE(first.listen("127.0.0.1", 0));
    HostServer second;
    EXPECT_FALSE(second.listen("127.0.0.1", first.port()));
    EXPECT_FALSE(second.errorString().empty());
}

} // namespace
