#include "CoreDumps.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

bool keepSecretsOutOfCoreDumps() {
    const char* allow = std::getenv(kAllowCoreDumpsVariable);
    if (allow && std::strcmp(allow, "1") == 0)
        return true;
#if defined(__linux__)
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
#else
    // Windows writes no core of its own; a crash report's dump is the user's choice to send.
    return true;
#endif
}
