#pragma once
// The simulated host's protocol layer: listens, answers the connect message and calls the
// client back, decodes "{KQM}" requests, serves them through a table of procedures and writes
// each reply as the two packets and the reply text ended by the byte 04. Runs on threads of its
// own, so that a client blocking on the main thread can talk to an in-process host.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvikhost {

struct HostParam {
    enum class Kind { Literal, Reference, List };
    Kind kind = Kind::Literal;
    std::string value;                                        // literal or reference text; ".x" for a list
    std::vector<std::pair<std::string, std::string>> entries; // list entries as received (01 kept)
};

struct HostCall {
    std::uint64_t connectionId = 0;
    std::string procedure;
    std::string version;
    std::vector<HostParam> params;
};

struct HostReply {
    std::string refusal; // first packet; not empty = the call is refused
    std::string text;    // the reply text (without the byte 04)

    static HostReply lines(const std::vector<std::string>& lines); // joined with CR LF
    static HostReply value(std::string text);
    static HostReply refused(std::string reason);
    static HostReply mError(const std::string& text); // byte 24 followed by text
};

using ProcedureHandler = std::function<HostReply(const HostCall&)>;

// A fault injected into the reply of one procedure or one connection. A connection's fault
// goes before a procedure's; both also apply to the goodbye, whose procedure name is "#BYE#".
struct ReplyFault {
    // CloseMidReply sends the packets and half of the reply text, then closes; Reset answers
    // nothing and closes with a reset; Chunked writes the reply in pieces of chunkSize bytes
    // with delay between them; Hold keeps the reply back until releaseHeldReplies(), so that a
    // test decides when a late reply comes instead of racing a delay.
    enum class Kind { None, Delay, Refuse, MError, CloseMidReply, Reset, Chunked, Hold };
    Kind kind = Kind::None;
    std::chrono::milliseconds delay{0}; // Delay: wait this long before replying normally
    std::string text;                   // Refuse / MError text
    int times = -1;                     // how many calls it affects; -1 = every call
    std::size_t chunkSize = 1;          // Chunked: bytes per write
};

// How the host answers a connect message (every one until changed or cleared).
struct ConnectFault {
    enum class Kind { None, ConnectionLost, OtherText, NoCallback };
    Kind kind = Kind::None;
    std::string text; // OtherText: the reply text
};

// What a client may hold of the server. A connection that stays silent past a limit is closed,
// so that clients which connect and say nothing cannot use up the server's threads and
// descriptors; and connections that have not signed on have places of their own, so that they
// cannot keep signed-on sessions out.
struct ServerLimits {
    // For the connect message, from the moment the connection is accepted, and for the first
    // request after the call-back.
    std::chrono::milliseconds connectTimeout{5000};
    // For each request on a signed-on session, from the end of the previous reply; 0 = no limit.
    // Before the sign-on, signOnTimeout alone limits the wait.
    std::chrono::milliseconds idleTimeout{0};
    // Signed-on sessions served at once. A connection that comes while they are full is answered
    // "(connection lost)", the protocol's refusal of a connect, and closed.
    int maxConnections = 100;
    // For a session to sign on (markSignedOn), from the call-back; requests meanwhile, the
    // keep-alive included, do not extend it. 0: a session counts as signed on from the call-back,
    // for procedures that know no sign-on.
    std::chrono::milliseconds signOnTimeout{0};
    // Connections not signed on yet, before the call-back and after it, served at once, and the
    // share of one address. One past the places takes the place of the oldest handshake: of its
    // own address when that holds its share, else of an address that does, else of all; one whose
    // request is being served only when no other may.
    int maxHandshakes = 100;
    int maxHandshakesPerAddress = 16;
};

// Handlers and the connection-closed handler are called on the server's connection threads,
// several at once when several clients are connected, and never with the server's own lock
// held: a handler protects the state it shares, and must not call stop(). A procedure handler
// that throws answers an M error with the exception's text; an exception from the
// connection-closed handler is dropped.
//
// The host calls a client back at the address its connect message came from, on the port the
// message announces; the announced address itself is never dialled, so the host cannot be
// pointed at a third machine.
class HostServer {
public:
    HostServer();
    ~HostServer(); // stops
    HostServer(const HostServer&) = delete;
    HostServer& operator=(const HostServer&) = delete;

    // Port 0 picks a free port. Returns false (with errorString) when it cannot listen.
    bool listen(const std::string& address = "127.0.0.1", std::uint16_t port = 0);
    std::uint16_t port() const;
    std::string errorString() const;
    // Closes the listener and every connection (each reported to the connection-closed handler),
    // cuts injected delays short and joins the threads.
    void stop();

    void setProcedure(const std::string& name, ProcedureHandler handler);
    // Called for a procedure that has no handler; default: refusal naming the procedure.
    void setUnknownProcedureHandler(ProcedureHandler handler);
    void setConnectionClosedHandler(std::function<void(std::uint64_t connectionId)> handler);
    // Called when a newcomer from newcomer has taken the place of a handshake from gaveWay.
    void
    setEvictionHandler(std::function<void(const std::string& gaveWay, const std::string& newcomer)> handler);
    // Called for a call answered by a Refuse or MError fault, which no procedure sees.
    void setFaultedCallHandler(std::function<void(const HostCall& call, const HostReply& reply)> handler);
    // Applies to connections accepted from then on.
    void setLimits(const ServerLimits& limits);
    ServerLimits limits() const;
    // The session has signed on: it takes a session's place, and the sign-on time no longer
    // applies to it. Called from a procedure handler.
    void markSignedOn(std::uint64_t connectionId);

    void setProcedureFault(const std::string& procedure, ReplyFault fault);
    void setConnectionFault(std::uint64_t connectionId, ReplyFault fault);
    void setConnectFault(ConnectFault fault);
    void clearFaults();
    // Lets every reply held by a Hold fault go, now and until a Hold fault is set again.
    void releaseHeldReplies();
    int heldReplies() const; // replies held back right now

    // Observations for tests.
    std::vector<std::string> rawRequests() const; // every message received, "{KQM}" included
    void clearRawRequests();
    // Kept by default for tests; a long-running host turns it off so memory stays flat.
    void setKeepRawRequests(bool keep);
    int connectionCount() const;    // connections open now (after the call-back)
    int connectionsServed() const;  // connections accepted since listen
    int connectionsRefused() const; // of these, refused by the limits on what is served at once
    int connectionsEvicted() const; // handshakes whose place a newcomer took
    int goodbyesReceived() const;
    std::uint64_t lastConnectionId() const; // id of the latest call-back connection; 0 = none

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tarvikhost
