#pragma once
// The host's request log: one line per call with the time, the connection, the procedure, the
// sizes of its parameters and the outcome. Parameter values never appear, so no code does,
// encrypted or not; notes from the procedures name users by number only. Control bytes in a line
// are written escaped, so that every entry stays one line, and so is a quote inside a quoted
// field, so that the field ends where the log ends it.
#include "HostServer.h"

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace tarvikhost {

class RequestLog {
public:
    explicit RequestLog(std::ostream* out = nullptr) : out_(out) {}

    void call(const HostCall& call, const HostReply& reply);
    void note(std::uint64_t connectionId, const std::string& text);
    // A note naming a client's value in quotes: before "quoted" after.
    void note(std::uint64_t connectionId, const std::string& before, const std::string& quoted,
              const std::string& after);
    // A connection not signed on yet from gaveWay lost its place to a newcomer from newcomer.
    void handshakeGaveWay(const std::string& gaveWay, const std::string& newcomer);

private:
    static std::string prefix(std::uint64_t connectionId);
    // Writes the line as it is: its parts are escaped already.
    void write(const std::string& line);

    std::mutex mutex_;
    std::ostream* out_;
};

// "accepted", "refused" or "M error", as the client will see the reply.
std::string replyOutcome(const HostReply& reply);

} // namespace tarvikhost
