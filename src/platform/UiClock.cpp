/*
 * Supplies the time from an installed source or else the steady clock, and shortens timer sleeps
 * while a source is installed. The source is one atomic pointer shared by all threads.
 */
#include "UiClock.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<UiClock::Source> clockSource{nullptr};
constexpr std::chrono::milliseconds kSlice{5};
} // namespace

UiClock::time_point UiClock::now() {
    const Source source = clockSource.load();
    return source ? source() : std::chrono::steady_clock::now();
}

void UiClock::install(Source source) {
    clockSource.store(source);
}

bool UiClock::replaced() {
    return clockSource.load() != nullptr;
}

// A negative span counts as zero. With another clock installed, 200 ms becomes 5 ms and 3 ms stays
// 3 ms.
std::chrono::milliseconds UiClock::wakeAfter(std::chrono::milliseconds span) {
    const auto wait = std::max(span, std::chrono::milliseconds::zero());
    return replaced() ? std::min(wait, kSlice) : wait;
}
