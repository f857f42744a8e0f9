#include "StopSignals.h"

#include "StopRequests.h"

#include <atomic>

namespace {

std::atomic<int> receivedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

void onStopSignal(int signal) {
    receivedSignal.store(signal);
}

} // namespace

void catchStopSignals() {
    // Blocking waits go on after the first request; a second ends the program at once.
    os::catchStopRequests(onStopSignal, true);
    os::ignoreWriteSignals();
}

int stopSignal() {
    return receivedSignal.load();
}
