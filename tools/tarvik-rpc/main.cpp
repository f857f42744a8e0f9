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
    // Help, version and usage errors need nothing else.
    RpcCommandLine commandLine;
    if (!commandLine.parse(argc, argv))
        return kExitUsage;
    const RpcOptions& options = commandLine.options();
    if (options.requests.help) {
        std::fputs(commandLine.helpText().c_str(), stdout);
        return standardOutputWritten("tarvik-rpc") ? kExitOk : kExitCallFailed;
    }
    if (options.requests.version) {
        std::puts("tarvik-rpc " TARVIK_VERSION);
        return standardOutputWritten("tarvik-rpc") ? kExitOk : kExitCallFailed;
    }
    QCoreApplication app(argc, argv);

    auto codes = readSignOnCodes("tarvik-rpc", options.connection);
    if (!codes)
        return kExitUsage;

    // The machine's broker settings; on Linux they follow XDG_CONFIG_DIRS and XDG_CONFIG_HOME.
    SettingsRegistry registry;
    Registry::install(&registry);
    const int result = RunRpcSession(options, *codes);
    Registry::install(nullptr);
    // A reply that did not reach standard output is a call whose result is lost.
    if (!standardOutputWritten("tarvik-rpc") && result == kExitOk)
        return kExitCallFailed;
    return result;
}
