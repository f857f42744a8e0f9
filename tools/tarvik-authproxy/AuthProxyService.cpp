/*
 * Turns one request line and the account behind it into a one-line reply with its pieces parted by
 * "^". answer checks the request, signs a lookup token and passes it to the query, and the result
 * decides which kind of token the reply carries. askHostForMapping is a query that opens a
 * connection to the host for each question and closes it again. Its exceptions end in answer,
 * which turns them into a negative status.
 */
#include "AuthProxyService.h"

#include "AuthProxyLink.h"
#include "PortText.h"
#include "SsoToken.h"
#include "TParams.h"
#include "WSockc.h"
#include "WireConstants.h"

#include <QDateTime>

#include <cctype>
#include <stdexcept>

namespace {

constexpr int kHostTimeLimitSeconds = 8; // the client gives up on the proxy after 10 seconds

// Admits names, IPv4 and IPv6 forms by their characters alone. This keeps commas, blanks, line
// breaks and "^" out of the address that goes into the tokens.
bool isAddress(const std::string& text) {
    if (text.empty() || text.size() > 255)
        return false;
    for (unsigned char c : text)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == ':'))
            return false;
    return true;
}

// The reply is one line on the wire: the lines of a reason (a broker error has three, a host's
// refusal may hold a line break) are joined with a blank.
std::string oneLine(const std::string& text) {
    // A CR LF pair gives one blank, so "a\r\nb" becomes "a b", while two line feeds in a row give
    // two.
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        line += ' ';
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
            ++at;
    }
    return line;
}

} // namespace

AuthProxyService::AuthProxyService(QByteArray key, MappingQuery query)
    : key_(std::move(key)), query_(std::move(query)) {}

std::string AuthProxyService::answer(const std::string& requestLine, const std::string& account) const {
    const std::string command = sso::kGetTokenCommand;
    if (requestLine.compare(0, command.size(), command) != 0)
        return "-1^The proxy understands only GetToken";
    const std::string hostAndPort = requestLine.substr(command.size());
    const std::size_t comma = hostAndPort.find(',');
    // Without a comma, npos makes the whole rest the address, and the port is read from an empty
    // text.
    const std::string address = hostAndPort.substr(0, comma);
    const std::optional<int> port =
        portFromText(comma == std::string::npos ? std::string() : hostAndPort.substr(comma + 1));
    if (!isAddress(address) || !port)
        return "-1^The proxy needs the host as ADDRESS,PORT";
    // An empty account is how a caller without a known name arrives, so no token is made for it
    // and the host is not asked.
    if (account.empty())
        return "-1^The proxy cannot tell which account is asking";

    // Called once for the lookup and once for the reply, so each token gets its own time and
    // nonce.
    auto claims = [&](sso::TokenKind kind) {
        return sso::TokenClaims{kind,           account, address, *port, QDateTime::currentSecsSinceEpoch(),
                                sso::newNonce()};
    };
    bool mapped = false;
    try {
        mapped = query_(address, *port, sso::issueToken(key_, claims(sso::TokenKind::Lookup)));
    } catch (const std::exception& e) {
        // A host that cannot be asked is kept apart from one that answers "not mapped", which
        // gives status 1.
        return "-1^The host could not be asked about the mapping: " + oneLine(e.what());
    }
    if (mapped)
        return "0^Token issued^" + sso::issueToken(key_, claims(sso::TokenKind::SignOn)) + "^" + account;
    return "1^No mapping for this account^" + sso::issueToken(key_, claims(sso::TokenKind::Mapping)) + "^" +
           account;
}

bool askHostForMapping(const std::string& address, int port, const std::string& request) {
    class NoOwner : public ParamsOwner {
        std::string ownerComponentName() const override { return "tarvik-authproxy"; }
    } owner;
    // Outside the try block, since there is no socket to close if connecting throws.
    const int socket = OpenConnection(false, address, port, kHostTimeLimitSeconds);
    std::string firstPacket, secondPacket, reply;
    try {
        TParams params(&owner);
        params[0].Value = request;
        params[0].ParamType = ptLiteral;
        reply = CallProcedure(socket, kProxyMappingProcedure, "0", params, kHostTimeLimitSeconds, firstPacket,
                              secondPacket);
    } catch (...) {
        // The connection is closed on the failure path too, before the exception goes on to the
        // caller.
        CloseConnection(socket);
        throw;
    }
    CloseConnection(socket);
    // Text in the first packet is taken as the host's reason and wins over the reply.
    if (!firstPacket.empty())
        throw std::runtime_error(firstPacket);
    // Anything but a plain "0" or "1" is an error, so an odd answer is not mistaken for "not
    // mapped".
    if (reply != "0" && reply != "1")
        throw std::runtime_error("the host gave no answer about the mapping");
    return reply == "1";
}
