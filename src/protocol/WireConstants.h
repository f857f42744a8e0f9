#pragma once
// The fixed texts and bytes of the messages between the client and the host. Both sides build
// and read their messages with these, so the two cannot drift apart.

// Every message to the host begins with this prefix.
constexpr char kMessagePrefix[] = "{KQM}";
// A call request's header, its 3-digit length included.
constexpr char kCallHeader[] = "007KQM;;;;";
// The name a list parameter carries in the parameter text, the end of one list's entries in the
// list section, and the byte an empty list entry value is sent as.
constexpr char kListName[] = ".x";
constexpr char kListEnd[] = "000";
constexpr char kEmptyListValue[] = "\x01";

// The connect message: its version, the tag its block begins with ("TCPconnect^address^..."),
// and the two reply texts the client knows.
constexpr char kConnectVersion[] = "1.108";
constexpr char kConnectTag[] = "TCPconnect";
constexpr char kConnectAccepted[] = "accept";
constexpr char kConnectRefused[] = "(connection lost)";

constexpr char kKeepAliveProcedure[] = "KQM IM HERE";
constexpr char kKeepAliveVersion[] = "1.106";
// The goodbye's text, sent with two 5-digit length prefixes.
constexpr char kGoodbyeText[] = "#BYE#";

// A reply text ends with this byte; one that begins with kHostErrorMark reports an error in the
// host's own code.
constexpr char kReplyEnd = '\x04';
constexpr char kHostErrorMark = '\x18';
