/*
 * Frames a reply in one string; the refusal is cut before its length is taken, so 300 bytes go out
 * as FF and 255 bytes.
 */
#include "ReplyEncoder.h"

#include "WireConstants.h"

namespace tarvikhost {

namespace {

constexpr std::size_t kMaxPacket = 255;

} // namespace

std::string encodeReply(const HostReply& reply) {
    const std::string refusal = reply.refusal.substr(0, kMaxPacket);
    std::string out;
    out.reserve(refusal.size() + reply.text.size() + 3);
    out.push_back(static_cast<char>(refusal.size()));
    out += refusal;
    out.push_back('\0');
    out += reply.text;
    out.push_back(kReplyEnd);
    return out;
}

} // namespace tarvikhost
