#pragma once
// Decodes the messages a client sends to the host, strictly by their length fields: a call
// request, the connect message of the handshake and the goodbye. Pure parsing, no sockets.
#include "HostServer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvikhost {

struct DecodedMessage {
    enum class Kind { Call, Connect, Goodbye };
    Kind kind = Kind::Call;
    HostCall call; // Call: procedure, version and parameters (connectionId left 0)
    // Connect: the announced address, call-back port and host name, and the version sent.
    std::string address;
    std::uint16_t port = 0;
    std::string hostName;
    std::string version;
};

// The number in a five-digit total field; nothing when it is not five decimal digits.
std::optional<std::size_t> decodeTotal(const std::string& field);

// Decodes what follows "{KQM}" and the total: exactly the total's bytes. Nothing when the
// bytes do not form a message; error (when given) then says what is wrong.
std::optional<DecodedMessage> decodeMessage(const std::string& body, std::string* error = nullptr);

} // namespace tarvikhost
