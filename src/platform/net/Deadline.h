#pragma once
// When a blocking network wait must give up: a point on the transport's clock (or never), the
// WinSock code the wait fails with then, what else may end it early (a stop signal) and what
// is done while it lasts (handling pending events).
#include "ReplaceableClock.h"
#include "WinSockCodes.h"

#include <chrono>

class StopSignal;

// The clock every deadline is measured on: the steady clock, unless a test installs its own to
// let time pass without waiting for it. While another clock is installed, waits are cut into
// short slices so that a jump of that clock is noticed.
struct TransportClockTag;
using TransportClock = ReplaceableClock<TransportClockTag>;

class Deadline {
public:
    using Clock = std::chrono::steady_clock;
    using EventPump = void (*)();

    static Deadline never();
    static Deadline at(Clock::time_point when, int expiryCode = WinSockCode::Interrupted);
    static Deadline after(std::chrono::milliseconds span, int expiryCode = WinSockCode::Interrupted);
    // After span on the steady clock, whatever clock is installed: for a peer of the transport
    // that shares its process, such as the simulated host in a test, whose time is not the
    // test's to move.
    static Deadline steadyAfter(std::chrono::milliseconds span, int expiryCode = WinSockCode::Interrupted);

    // Lets pending events be handled by pump while waiting, as a blocking socket without a time
    // limit does on the desktop.
    Deadline withEvents(EventPump pump) const;
    // Ends the wait early, with WinSockCode::Interrupted, once the signal has fired; a deadline
    // can name two (a server's stop and one connection's).
    Deadline orStop(const StopSignal& stop) const;

    bool isNever() const { return never_; }
    // On the installed clock, which may jump: waits are then cut into short slices.
    bool onReplaceableClock() const { return !never_ && !steady_ && TransportClock::replaced(); }
    bool expired() const;
    int expiryCode() const { return expiryCode_; }
    EventPump eventPump() const { return pump_; }
    const StopSignal* stopSignal(int i) const { return stops_[i]; }
    static constexpr int kMaxStopSignals = 2;
    // Milliseconds left for one wait of poll: rounded up, so that a wait never ends early, and
    // at most the longest wait poll can take (the wait is then repeated); -1 when never.
    int remainingMs() const;

private:
    Deadline() = default;
    Clock::time_point now() const;
    Clock::time_point when_{};
    int expiryCode_ = WinSockCode::Interrupted;
    bool never_ = true;
    bool steady_ = false;
    EventPump pump_ = nullptr;
    const StopSignal* stops_[kMaxStopSignals] = {nullptr, nullptr};
};
