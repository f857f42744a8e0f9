/*
 * Limits how long a window's timer sleeps: never below zero, and at most 5 ms under a replaced
 * clock.
 */
#include "UiClock.h"

#include <algorithm>

namespace {
constexpr std::chrono::milliseconds kSlice{5};
} // namespace

std::chrono::milliseconds UiClock::wakeAfter(std::chrono::milliseconds span) {
    const auto wait = std::max(span, std::chrono::milliseconds::zero());
    return replaced() ? std::min(wait, kSlice) : wait;
}
