#pragma once
// A one-way latch that ends every wait whose deadline names it: a server fires it to stop all
// of its threads at once, a program from its signal handler (fire() is safe there).
#include "Deadline.h"

#include <cstdint>

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool valid() const;
    void fire();
    // Waits until the signal fires or the deadline passes; true when it fired (now or earlier).
    bool wait(const Deadline& deadline) const;

    // What the system waits on; for the implementation of waits.
    std::intptr_t native() const { return read_; }

private:
    std::intptr_t read_ = -1;
    std::intptr_t write_ = -1;
};
