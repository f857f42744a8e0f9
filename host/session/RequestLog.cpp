/*
 * Composes a line for each event from the connection prefix and escaped text, and hands it to
 * write, which puts the UTC time in front and sends it to the stream. A call is described by
 * parameterSizes and lineCount instead of its values, and replyOutcome also decides how the line
 * ends. The mutex is taken in write alone, around the output, so that lines from several threads
 * do not mix.
 */
#include "RequestLog.h"

#include "EscapedText.h"
#include "WireConstants.h"

#include <QDateTime>

namespace tarvikhost {

namespace {

// A literal of 12 bytes, a list of two entries and an empty reference give "12,list:2,0".
std::string parameterSizes(const HostCall& call) {
    if (call.params.empty())
        return "none";
    std::string sizes;
    for (const HostParam& param : call.params) {
        if (!sizes.empty())
            sizes += ",";
        if (param.kind == HostParam::Kind::List)
            sizes += "list:" + std::to_string(param.entries.size());
        else
            sizes += std::to_string(param.value.size());
    }
    return sizes;
}

// A line break at the very end starts no further line: "a\r\nb\r\n" counts 2, and "\r\n" alone
// counts 1.
std::size_t lineCount(const std::string& text) {
    if (text.empty())
        return 0;
    std::size_t count = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        if (at + 2 < text.size())
            ++count;
    return count;
}

} // namespace

std::string replyOutcome(const HostReply& reply) {
    // The refusal is tested first, so it decides even when the text begins with the error mark.
    if (!reply.refusal.empty())
        return "refused";
    if (!reply.text.empty() && reply.text[0] == kHostErrorMark)
        return "M error";
    return "accepted";
}

void RequestLog::call(const HostCall& call, const HostReply& reply) {
    // Every text from a client or a procedure is escaped on its own; the rest of the line is ours.
    std::string line = prefix(call.connectionId) + "\"" + escapedText(call.procedure, kInQuotes) +
                       "\" params " + parameterSizes(call) + " -> " + replyOutcome(reply);
    // An M error gets no tail, so its text stays out of the log.
    if (!reply.refusal.empty())
        line += ": " + escapedText(reply.refusal);
    else if (replyOutcome(reply) == "accepted")
        line += ", " + std::to_string(lineCount(reply.text)) + " lines";
    write(line);
}

void RequestLog::note(std::uint64_t connectionId, const std::string& text) {
    write(prefix(connectionId) + escapedText(text));
}

void RequestLog::note(std::uint64_t connectionId, const std::string& before, const std::string& quoted,
                      const std::string& after) {
    write(prefix(connectionId) + escapedText(before) + " \"" + escapedText(quoted, kInQuotes) + "\" " +
          escapedText(after));
}

void RequestLog::handshakeGaveWay(const std::string& gaveWay, const std::string& newcomer) {
    write("handshake from \"" + escapedText(gaveWay, kInQuotes) + "\" gave way to a newcomer from \"" +
          escapedText(newcomer, kInQuotes) + "\"");
}

std::string RequestLog::prefix(std::uint64_t connectionId) {
    return "conn " + std::to_string(connectionId) + " ";
}

void RequestLog::write(const std::string& line) {
    if (!out_)
        return;
    const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    std::lock_guard<std::mutex> lock(mutex_);
    *out_ << time << " " << line << "\n" << std::flush;
}

} // namespace tarvikhost
