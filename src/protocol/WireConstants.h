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

// The remote procedures the client calls and the host serves, by name.
// Sign-on and the session
constexpr char kSignonSetupProcedure[] = "ZNS SIGNON SETUP";
constexpr char kIntroMessageProcedure[] = "ZNS INTRO MSG";
constexpr char kAccessVerifyProcedure[] = "ZNS AV CODE";
constexpr char kVerifyCodeHelpProcedure[] = "ZNS AV HELP";
constexpr char kChangeVerifyCodeProcedure[] = "ZNS CVC";
constexpr char kUserInfoProcedure[] = "ZNS GET USER INFO";
constexpr char kDivisionGetProcedure[] = "ZNS DIVISION GET";
constexpr char kDivisionSetProcedure[] = "ZNS DIVISION SET";
constexpr char kCreateContextProcedure[] = "KQM CREATE CONTEXT";
constexpr char kBrokerInfoProcedure[] = "KQM GET BROKER INFO";
constexpr char kKeepAliveProcedure[] = "KQM IM HERE";
constexpr char kKeepAliveVersion[] = "1.106";
// Single sign-on: the client's token sign-on and mapping, the proxy's mapping question
constexpr char kTokenSignonProcedure[] = "ZNES SIGNON SETUP";
constexpr char kSignonDetailsProcedure[] = "ZNES GET SIGNON DETAILS";
constexpr char kMapAccountProcedure[] = "ZNES TOKEN";
constexpr char kProxyMappingProcedure[] = "ZNES PROXY MAPPING";
// The wait list application
constexpr char kInstitutionsProcedure[] = "RQ W/L RETRIVE INSTITUTION(#4)";
constexpr char kTeamsProcedure[] = "RQ W/L RETRIVE TEAM(#404.51)";
constexpr char kTeamPositionsProcedure[] = "RQ W/L RETRIVE TM POS(404.57)";
constexpr char kServicesProcedure[] = "RQ W/L RETRIVE SER/SP(409.31)";
constexpr char kClinicsProcedure[] = "RQ W/L RETRIVE CLINIC(#409.32)";
constexpr char kWaitListImportProcedure[] = "RQ W/L IMPORT API";

// The goodbye's text, sent with two 5-digit length prefixes.
constexpr char kGoodbyeText[] = "#BYE#";

// A reply text ends with this byte; one that begins with kHostErrorMark reports an error in the
// host's own code.
constexpr char kReplyEnd = '\x04';
constexpr char kHostErrorMark = '\x18';
