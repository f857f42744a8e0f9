// Preloaded into a program under test (LD_PRELOAD) to kill it with SIGKILL at an exact moment:
// right before it renames a file onto, or unlinks, a path ending in KILL_BEFORE_PATH_END, as
// KILL_BEFORE_CALL says ("rename" or "unlink"). Other calls pass through untouched.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool endsWith(const char* path, const char* end) {
    const std::size_t pathLength = std::strlen(path);
    const std::size_t endLength = std::strlen(end);
    return endLength > 0 && pathLength >= endLength && std::strcmp(path + pathLength - endLength, end) == 0;
}

void killIfDue(const char* call, const char* path) {
    const char* due = std::getenv("KILL_BEFORE_CALL");
    const char* end = std::getenv("KILL_BEFORE_PATH_END");
    if (due && end && std::strcmp(due, call) == 0 && endsWith(path, end))
        ::kill(::getpid(), SIGKILL);
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    killIfDue("rename", to);
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int unlink(const char* path) {
    killIfDue("unlink", path);
    static const auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}
