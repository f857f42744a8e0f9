#pragma once
// The clock the windows measure their waits on (the wait window's seconds, the status panel's
// frames): the steady clock, unless a test installs its own to let time pass without waiting for
// it. The windows' timers only wake them up; what has passed is read from this clock.
#include "ReplaceableClock.h"

#include <chrono>

class UiClock : public ReplaceableClock<UiClock> {
public:
    // How long a timer waiting span of this clock sleeps: span itself, or a short slice while
    // another clock is installed, so that a jump of that clock is noticed.
    static std::chrono::milliseconds wakeAfter(std::chrono::milliseconds span);
};
