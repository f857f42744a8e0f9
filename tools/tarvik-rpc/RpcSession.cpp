/*
 * Carries out one remote call and maps its outcome to an exit code. RunRpcSession signs on, opens
 * the context if one was given, and hands the broker to call, each step only when the one before
 * returned kExitOk. call fills in the parameters, prints the reply as text or JSON, and then looks
 * at its first line for a refusal.
 */
#include "RpcSession.h"

#include "LocalText.h"
#include "Trpcb.h"
#include "Windows1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <exception>

namespace {

void printBytes(const std::string& text) {
    print(text, stdout, TextBytes::Host);
}

// Parameter order is the order on the command line, from index 0. Entries are present only for a
// list; for the other types the inner loop does nothing.
void fillParameters(TRPCBroker& broker, const std::vector<RpcParameter>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        TParamRecord& record = broker.Param()[static_cast<int>(i)];
        record.ParamType = parameters[i].type;
        record.Value = parameters[i].value;
        for (const auto& [subscript, value] : parameters[i].entries)
            record.Mult.set(subscript, value);
    }
}

// JSON strings are Unicode, so the host's bytes are decoded as Windows-1252 first.
QJsonValue jsonText(const std::string& hostBytes) {
    return fromWindows1252(QByteArrayView(hostBytes.data(), static_cast<qsizetype>(hostBytes.size())));
}

// The reply as one JSON object on a line: {"lines": [...]} or, raw, {"text": "..."}. JSON escapes
// every control character, so it goes to a terminal as it is.
void printJson(const std::vector<std::string>& lines, const std::optional<std::string>& raw) {
    QJsonObject reply;
    if (raw) {
        reply.insert(QStringLiteral("text"), jsonText(*raw));
    } else {
        QJsonArray array;
        for (const std::string& line : lines)
            array.append(jsonText(line));
        reply.insert(QStringLiteral("lines"), array);
    }
    const QByteArray text = QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
}

// A reply whose first line begins "-1^" is the host's way of saying no.
bool isRefusal(const std::string& firstLine) {
    // Matches "-1^text" and a bare "-1", but not "-10" or "-1 text".
    return firstLine.rfind("-1^", 0) == 0 || firstLine == "-1";
}

// An exception while filling parameters, calling or printing ends as kExitCallFailed, with its
// message on standard error.
RpcExitCode call(TRPCBroker& broker, const RpcOptions& options) {
    std::string first;
    try {
        fillParameters(broker, options.parameters);
        broker.setRemoteProcedure(options.procedure);
        if (options.raw) {
            const std::string text = broker.CallToString();
            // Keeps the text before the first CR or LF: "-1^No access\r\nmore" gives "-1^No
            // access". Without a line break find_first_of returns npos and the whole text is
            // taken.
            first = text.substr(0, text.find_first_of("\r\n"));
            options.json ? printJson({}, text) : printBytes(text);
        } else {
            broker.Call();
            const std::vector<std::string>& lines = broker.Results();
            first = lines.empty() ? std::string() : lines.front();
            if (options.json) {
                printJson(lines, std::nullopt);
            } else {
                for (const std::string& line : lines) {
                    printBytes(line);
                    std::fputc('\n', stdout);
                }
            }
        }
    } catch (const std::exception& error) {
        printError(failureLine(broker, error), TextBytes::Host);
        return kExitCallFailed;
    }
    // The reply is already printed by now, so a refusal still appears on standard output. Without
    // --fail it ends as kExitOk.
    if (options.fail && isRefusal(first)) {
        // Drops the three characters "-1^" from the message. A bare "-1" has only two, and
        // substr(3) on it would throw outside the try block, hence the minimum, which leaves an
        // empty reason.
        printError(programName() + ": " +
                       ourtext::arg(ourtext::translate("Errors", "the host refused: %1"),
                                    {first.substr(std::min<std::size_t>(first.size(), 3))}),
                   TextBytes::Host);
        return kExitRefusal;
    }
    return kExitOk;
}

} // namespace

RpcExitCode RunRpcSession(const RpcOptions& options, SignOnCodes& codes) {
    TRPCBroker broker;
    // The cast works because the first five RpcExitCode values are defined from the shared
    // kToolExit constants.
    RpcExitCode result = static_cast<RpcExitCode>(signOn(broker, options.connection, codes));
    if (result == kExitOk && options.context)
        result = static_cast<RpcExitCode>(openContext(broker, *options.context, "tarvik-rpc"));
    if (result == kExitOk)
        result = call(broker, options);
    // Pushes out what stdout still buffers, after a failure as well, while the broker still
    // exists.
    std::fflush(stdout);
    return result;
}
