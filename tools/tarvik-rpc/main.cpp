// tarvik-rpc: a headless client on the broker. See RpcCommandLine.cpp for the interface.
#include "CoreDumps.h"
#include "RpcCommandLine.h"
#include "RpcSession.h"
#include "SettingsRegistry.h"
#include "ToolOutput.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    QCoreApplication app(argc, argv);

    std::string error;
    const auto options = ParseRpcCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "tarvik-rpc: %s\n\n%s", error.c_str(), kRpcUsage);
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(kRpcUsage, stdout);
        return kExitOk;
    }
    if (options->version) {
        std::puts("tarvik-rpc " TARVIK_VERSION);
        return kExitOk;
    }

    auto codes = readSignOnCodes("tarvik-rpc");
    if (!codes)
        return kExitUsage;

    // The machine's broker settings; on Linux they follow XDG_CONFIG_DIRS and XDG_CONFIG_HOME.
    SettingsRegistry registry;
    Registry::install(&registry);
    const int result = RunRpcSession(*options, *codes);
    Registry::install(nullptr);
    // A reply that did not reach standard output is a call whose result is lost.
    if (!standardOutputWritten("tarvik-rpc") && result == kExitOk)
        return kExitCallFailed;
    return result;
}
