#pragma once
// What the process holds right now, for tests that repeat something many times and check that
// nothing piles up: open file descriptors and heap bytes in use.
#include <malloc.h>

#include <cstddef>
#include <filesystem>
#include <iterator>

namespace processuse {

inline std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

// Bytes the allocator has handed out and not had back. Under AddressSanitizer or ThreadSanitizer
// their own allocator serves the program (freed memory waits in quarantine), so the figure means
// nothing there.
inline std::size_t heapInUse() {
    return mallinfo2().uordblks;
}

constexpr bool heapMeasurable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

} // namespace processuse
