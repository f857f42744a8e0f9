/*
 * Tells an encrypted parameter from plain text by its first and last characters before decrypting
 * it.
 */
#include "EncryptedParam.h"

#include "Hash.h"

namespace tarvikhost {

namespace {

bool isMarker(unsigned char c) {
    return c >= 32 && c < 32 + kCipherRowCount;
}

} // namespace

std::optional<std::string> decryptParam(const std::string& encrypted) {
    // front() needs a character, and a single one would serve as both markers.
    if (encrypted.size() < 2)
        return std::nullopt;
    const unsigned char first = static_cast<unsigned char>(encrypted.front());
    const unsigned char last = static_cast<unsigned char>(encrypted.back());
    if (!isMarker(first) || !isMarker(last) || first == last)
        return std::nullopt;
    return decrypt(encrypted);
}

} // namespace tarvikhost
