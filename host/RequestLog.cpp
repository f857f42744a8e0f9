/*
 * Turns each call and its reply into one line of text with the connection, the procedure, the
 * parameter sizes and the outcome. Both call and note build their line first and hand it to write,
 * which escapes it, stamps it with UTC time and puts it out under a lock. Parameter values and
 * reply texts are left out; only their sizes and line counts appear, though a refusal is logged in
 * full.
 */
#include "RequestLog.h"

#include "WireConstants.h"

#include <QDateTime>

namespace tarvikhost {

namespace {

// A value of 5 bytes, a list of 3 entries and an empty value give "5,list:3,0". For a list the
// number counts entries, not bytes.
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

// A line break at the very end starts no further line: "a\r\nb\r\n" counts as 2, the same as
// "a\r\nb".
std::size_t lineCount(const std::string& text) {
    if (text.empty())
        return 0;
    std::size_t count = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
        if (at + 2 < text.size())
            ++count;
    return count;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Control bytes and the backslash written as \xHH escapes and "\\": a text from a client (a
// procedure name, a patient's name) can neither start a log line of its own nor fake an escape.
std::string escapedControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // With a signed char, bytes from 0x80 up would be negative, pass the test for control
        // bytes and index outside the digit table.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

// The refusal is looked at first, so a refused reply counts as refused whatever its text holds.
std::string replyOutcome(const HostReply& reply) {
    if (!reply.refusal.empty())
        return "refused";
    if (!reply.text.empty() && reply.text[0] == kHostErrorMark)
        return "M error";
    return "accepted";
}

void RequestLog::call(const HostCall& call, const HostReply& reply) {
    std::string line = "conn " + std::to_string(call.connectionId) + " \"" + call.procedure + "\" params " +
                       parameterSizes(call) + " -> " + replyOutcome(reply);
    if (!reply.refusal.empty())
        line += ": " + reply.refusal;
    else if (replyOutcome(reply) == "accepted")
        line += ", " + std::to_string(lineCount(reply.text)) + " lines";
    write(line);
}

void RequestLog::note(std::uint64_t connectionId, const std::string& text) {
    write("conn " + std::to_string(connectionId) + " " + text);
}

void RequestLog::write(const std::string& line) {
    if (!out_)
        return;
    const std::string time = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // The time is taken before the lock, so lines written at the same moment by two threads may
    // stand slightly out of time order, but they never mix.
    std::lock_guard<std::mutex> lock(mutex_);
    *out_ << time << " " << escapedControls(line) << "\n" << std::flush;
}

} // namespace tarvikhost
