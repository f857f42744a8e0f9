/*
 * Turns a broker failure into one line of text. The public functions collect the server's address,
 * the sign-on's reason and the connection state, and reasonAt picks the wording from the error's
 * code and action. Host texts are folded to a single line on the way, and socket codes gain a
 * readable description from a table. Errors of other types pass through with just their what()
 * text.
 */
#include "ErrorLine.h"

#include "LocalText.h"

#include "Rpcberr.h"
#include "Trpcb.h"
#include "WinSockCodes.h"

#include <QCoreApplication>

#include <unordered_map>

namespace {

// The host's and the sign-on's texts run over lines; one line of the program's output holds them.
std::string oneLine(std::string text) {
    std::string line;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\r' || c == '\n') {
            while (at + 1 < text.size() && (text[at + 1] == '\r' || text[at + 1] == '\n'))
                ++at;
            // A run of line breaks becomes one separator: "Refused.\r\nCall us" gives "Refused.
            // Call us", and "A\r\n\r\nB" gives "A; B". Breaks at the start or end leave nothing
            // behind.
            if (!line.empty() && at + 1 < text.size())
                line += line.back() == '.' ? " " : "; ";
            continue;
        }
        line += c;
    }
    return line;
}

// "connection refused (WSAECONNREFUSED)", or the broker's text for its own codes.
std::string codeText(const EBrokerError& error) {
    const std::string description = socketCodeDescription(error.Code);
    if (description.empty())
        return error.CodeText;
    return description + " (" + error.CodeText + ")";
}

// The rfind(text, 0) == 0 tests match beginnings, for actions that carry further detail after the
// name.
bool isConnectStep(const std::string& action) {
    return action == "connect" || action == "connection lost" || action == "socket" || action == "bind" ||
           action == "listen" || action == "accept" || action == "getsockname" ||
           action.rfind("setsockopt", 0) == 0 || action.rfind("socket (", 0) == 0 ||
           action.rfind("gethostname", 0) == 0 || action.rfind("closesocket", 0) == 0;
}

// The order of the tests matters: the sign-on, host refusal and host error cases come before the
// general wording, which would otherwise present them as failed socket steps. An empty where drops
// the address prefix and makes the host read "the host".
std::string reasonAt(const std::string& where, const std::string& signOnText, const std::exception& error,
                     bool connected) {
    using ourtext::arg;
    using ourtext::translate;
    const auto* broker = dynamic_cast<const EBrokerError*>(&error);
    if (!broker)
        return oneLine(error.what());
    const std::string at = where.empty() ? std::string() : where + ": ";
    const std::string host = where.empty() ? translate("Errors", "the host") : where;
    if (broker->Code == kSignOnNotCompleted) {
        const std::string reason = oneLine(signOnText);
        return reason.empty() ? arg(translate("Errors", "sign-on to %1 not completed"), {host})
                              : arg(translate("Errors", "sign-on to %1 not completed: %2"), {host, reason});
    }
    // A refusal in the reply's first packet: the host's own text is the message.
    if (broker->Action == "Error Returned")
        return at + arg(translate("Errors", "the host refused the call: %1"), {oneLine(broker->Message)});
    // For this code the host's text is taken from Action, whereas the refusal above has it in
    // Message.
    if (broker->Code == kMError)
        return at + arg(translate("Errors", "the host answered an error: %1"), {oneLine(broker->Action)});
    // Once connected, a step such as "socket" is reported as having failed, not as a host that
    // cannot be reached.
    if (!connected && isConnectStep(broker->Action))
        return arg(translate("Errors", "cannot connect to %1: %2"), {host, codeText(*broker)});
    return at + arg(translate("Errors", "%1 failed: %2"), {oneLine(broker->Action), codeText(*broker)});
}

} // namespace

std::string programName() {
    return QCoreApplication::applicationName().toLocal8Bit().toStdString();
}

// The table is built once and holds the English texts; QT_TRANSLATE_NOOP merely marks them for
// extraction. Translation happens at each lookup, so it follows the language in force at that
// time.
std::string socketCodeDescription(int code) {
    static const std::unordered_map<int, const char*> texts = {
        {WinSockCode::Interrupted, QT_TRANSLATE_NOOP("Errors", "no answer within the time limit")},
        {WinSockCode::InvalidArgument, QT_TRANSLATE_NOOP("Errors", "invalid argument")},
        {WinSockCode::MessageTooLong, QT_TRANSLATE_NOOP("Errors", "message too long")},
        {WinSockCode::NetworkDown, QT_TRANSLATE_NOOP("Errors", "network is down")},
        {10051, QT_TRANSLATE_NOOP("Errors", "network is unreachable")},
        {WinSockCode::ConnectionAborted, QT_TRANSLATE_NOOP("Errors", "connection aborted")},
        {WinSockCode::ConnectionReset, QT_TRANSLATE_NOOP("Errors", "connection reset by the host")},
        {WinSockCode::NoBufferSpace, QT_TRANSLATE_NOOP("Errors", "no buffer space")},
        {WinSockCode::NotConnected, QT_TRANSLATE_NOOP("Errors", "not connected")},
        {WinSockCode::Shutdown, QT_TRANSLATE_NOOP("Errors", "connection shut down")},
        {WinSockCode::TimedOut, QT_TRANSLATE_NOOP("Errors", "timed out")},
        {WinSockCode::ConnectionRefused, QT_TRANSLATE_NOOP("Errors", "connection refused")},
        {10065, QT_TRANSLATE_NOOP("Errors", "host is unreachable")},
        {WinSockCode::HostNotFound, QT_TRANSLATE_NOOP("Errors", "host not found")},
        {WinSockCode::TryAgain, QT_TRANSLATE_NOOP("Errors", "name lookup failed for now; try again")},
        {WinSockCode::NoRecovery, QT_TRANSLATE_NOOP("Errors", "name lookup failed")},
        {WinSockCode::NoData, QT_TRANSLATE_NOOP("Errors", "the name has no address")},
    };
    const auto it = texts.find(code);
    return it == texts.end() ? std::string() : ourtext::translate("Errors", it->second);
}

std::string failureReason(const TRPCBroker& broker, const std::exception& error) {
    const std::string where = broker.Server() + ":" + std::to_string(broker.ListenerPort);
    // The sign-on's own reason follows the broker's message in LastError.
    std::string signOnText;
    const std::string message = error.what();
    // LastError counts only if it begins with this error's message, so the text of another failure
    // is not mixed in. The + 1 skips the separator character; as LastError is longer than the
    // message, substr stays in range and at worst gives an empty text.
    if (broker.LastError.size() > message.size() && broker.LastError.compare(0, message.size(), message) == 0)
        signOnText = broker.LastError.substr(message.size() + 1);
    return reasonAt(where, signOnText, error, broker.Connected());
}

std::string failureReason(const std::exception& error) {
    // Passing true for connected avoids the "cannot connect to" wording, which would have no
    // server to name: a refused connect reads "connect failed: connection refused (...)".
    return reasonAt(std::string(), std::string(), error, true);
}

std::string failureLine(const TRPCBroker& broker, const std::exception& error) {
    return programName() + ": " + failureReason(broker, error);
}
