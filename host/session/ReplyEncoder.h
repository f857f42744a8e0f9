#pragma once
// A reply as the host writes it: the first packet (the refusal, cut to what its length byte can
// say), an empty second packet, then the reply text ended by the byte 04.
#include "HostServer.h"

#include <string>

namespace tarvikhost {

std::string encodeReply(const HostReply& reply);

} // namespace tarvikhost
