#pragma once
// The messages on the connection to the host, byte for byte: the call request, the connect
// message, the keep-alive and the goodbye, and the decoding of a reply text.
#include "TParams.h"
#include "WireConstants.h"

#include <string>
#include <vector>

// Length of text as a zero-padded decimal of digits (3 or 5) digits, then text. A longer length
// keeps only its last digits, as the protocol does; BuildRequest refuses such texts first.
// A width outside 1 to 5 raises EBrokerError 10022.
std::string LengthPrefixed(const std::string& text, int digits);
// "|", one byte holding the length of version, version; an empty version is sent as "0".
std::string VersionField(const std::string& version);

// The request body (without "{KQM}"). Changes the parameters as the protocol requires: a list
// parameter's Value becomes ".x", an empty list entry value becomes the byte 01.
// Throws EBrokerError (nothing sent, nothing changed) when a field is longer than its length
// allows (code 10040) or a list entry has an empty subscript, which the host would read as the
// end of the list (code 10022).
std::string BuildRequest(const std::string& procedure, const std::string& version, TParams& params);

std::string ConnectBody(const std::string& address, int port, const std::string& hostName);
std::string GoodbyeBody();

// Raises EBrokerError 20002 with the rest of the text as the action when the reply text begins
// with the byte 24.
void CheckHostError(const std::string& replyText);
// Splits a reply text at CR LF, lone CR and lone LF; no empty last line; "" gives no lines.
std::vector<std::string> SplitReplyLines(const std::string& replyText);
