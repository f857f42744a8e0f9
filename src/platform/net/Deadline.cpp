/*
 * Builds deadlines and tells how much of a wait is left. The factories fix the end on the
 * installed clock or, for steadyAfter, on the steady one, and now() reads that same clock again
 * for expired() and remainingMs(). withEvents and orStop leave their object alone and return an
 * extended copy.
 */
#include "Deadline.h"

#include <climits>

Deadline Deadline::never() {
    return Deadline();
}

Deadline Deadline::at(Clock::time_point when, int expiryCode) {
    Deadline deadline;
    deadline.when_ = when;
    deadline.expiryCode_ = expiryCode;
    deadline.never_ = false;
    return deadline;
}

Deadline Deadline::after(std::chrono::milliseconds span, int expiryCode) {
    return at(TransportClock::now() + span, expiryCode);
}

Deadline Deadline::steadyAfter(std::chrono::milliseconds span, int expiryCode) {
    Deadline deadline = at(Clock::now() + span, expiryCode);
    deadline.steady_ = true;
    return deadline;
}

Deadline Deadline::withEvents(EventPump pump) const {
    Deadline deadline = *this;
    deadline.pump_ = pump;
    return deadline;
}

// Keeps only the signal's address, so the signal must outlive the deadline and its copies.
Deadline Deadline::orStop(const StopSignal& stop) const {
    Deadline deadline = *this;
    // A third signal takes the second's place: no caller names more than two.
    deadline.stops_[deadline.stops_[0] ? 1 : 0] = &stop;
    return deadline;
}

Deadline::Clock::time_point Deadline::now() const {
    return steady_ ? Clock::now() : TransportClock::now();
}

bool Deadline::expired() const {
    return !never_ && now() >= when_;
}

int Deadline::remainingMs() const {
    if (never_)
        return -1;
    const auto left = when_ - now();
    if (left <= Clock::duration::zero())
        return 0;
    // With 0.3 ms left this gives 1; rounding down would give 0 while expired() is still false.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
