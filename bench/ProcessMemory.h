#pragma once
// The process's resident memory from /proc/self/status, and a restart of its peak, for benchmarks
// that report what a step takes at its highest.
#include <cstring>
#include <fstream>
#include <string>

namespace benchmemory {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
inline long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::strlen(field)));
    return -1;
}

// Makes the peak (VmHWM) start again at the current resident size.
inline void restartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace benchmemory
