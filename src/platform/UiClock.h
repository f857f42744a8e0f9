#pragma once
// The clock the windows measure their waits on (the wait window's seconds, the status panel's
// frames): the steady clock, unless a test installs its own to let time pass without waiting for
// it. The windows' timers only wake them up; what has passed is read from this clock.
#include <chrono>

class UiClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;
    using Source = time_point (*)();
    static time_point now();
    static void install(Source source); // nullptr: the steady clock again
    static bool replaced();
    // How long a timer waiting span of this clock sleeps: span itself, or a short slice while
    // another clock is installed, so that a jump of that clock is noticed.
    static std::chrono::milliseconds wakeAfter(std::chrono::milliseconds span);
};
