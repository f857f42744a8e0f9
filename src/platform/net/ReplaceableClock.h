#pragma once
// A steady clock that a test can replace, to let time pass without waiting for it. Each Tag is a
// clock of its own (the transport's deadlines, the windows' waits), so replacing one leaves the
// others steady. Safe to read from any thread.
#include <atomic>
#include <chrono>

template <typename Tag>
class ReplaceableClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    using Source = time_point (*)();

    static time_point now() {
        const Source replacement = source().load();
        return replacement ? replacement() : std::chrono::steady_clock::now();
    }
    static void install(Source replacement) { source().store(replacement); } // nullptr: steady again
    static bool replaced() { return source().load() != nullptr; }

private:
    static std::atomic<Source>& source() {
        static std::atomic<Source> installed{nullptr};
        return installed;
    }
};
