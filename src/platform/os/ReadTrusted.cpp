// What is the same on every system: a trusted file read whole through TrustedReader.
#include "Files.h"

namespace os {

Result<std::string> readTrusted(const std::string& path, std::int64_t maxSize) {
    Result<std::unique_ptr<TrustedReader>> reader = TrustedReader::open(path, maxSize);
    if (!reader)
        return reader.failure();
    std::string bytes(static_cast<std::size_t>((*reader)->size()), '\0');
    std::size_t at = 0;
    for (;;) {
        if (at == bytes.size())
            bytes.resize(bytes.size() + 4096);
        const Result<std::size_t> got = (*reader)->read(bytes.data() + at, bytes.size() - at);
        if (!got)
            return got.failure();
        if (*got == 0)
            break;
        at += *got;
    }
    bytes.resize(at);
    return bytes;
}

} // namespace os
