#pragma once
// What the process holds right now, for tests that repeat something many times and check that
// nothing piles up: open file descriptors and heap bytes in use; and its resident memory, for a
// test that bounds the peak of one step.
#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <malloc.h>
#endif

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace processuse {

#ifdef _WIN32
// Windows' counterpart: the handles the process holds (files, sockets, events, threads).
inline std::size_t openDescriptors() {
    DWORD count = 0;
    GetProcessHandleCount(GetCurrentProcess(), &count);
    return count;
}

// The MinGW runtime's allocator gives no figure of bytes in use: heapMeasurable() is false there.
inline std::size_t heapInUse() {
    return 0;
}
inline long statusKb(const char*) {
    return -1;
}
inline bool restartPeak() {
    return false;
}
#else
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

// A size in KB from /proc/self/status: "VmRSS:" resident now, "VmHWM:" the peak; -1 when missing.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Starts the peak ("VmHWM:") again at the current resident size.
inline bool restartPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}
#endif

// Whether heap and resident figures mean what they say: not under a sanitizer's allocator.
constexpr bool heapMeasurable() {
#if defined(_WIN32)
    return false;
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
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
