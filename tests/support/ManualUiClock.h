#pragma once
// Installs a UiClock that stands still until the test moves it on, for its lifetime.
#include "UiClock.h"

class ManualUiClock {
public:
    ManualUiClock() {
        current() = UiClock::time_point{};
        UiClock::install(&now);
    }
    ~ManualUiClock() { UiClock::install(nullptr); }
    ManualUiClock(const ManualUiClock&) = delete;
    ManualUiClock& operator=(const ManualUiClock&) = delete;

    // Windows read the clock on the main thread only, where tests move it.
    void advance(std::chrono::milliseconds span) { current() += span; }
    static UiClock::time_point now() { return current(); }

private:
    static UiClock::time_point& current() {
        static UiClock::time_point time;
        return time;
    }
};
