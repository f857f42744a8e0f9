#pragma once
// One tarvik-rpc run on the broker: connect and sign on silently, open the context, call,
// print.
#include "ToolSignOn.h"
#include "RpcCommandLine.h"

#include <string>

enum RpcExitCode {
    kExitOk = kToolExitOk,
    kExitUsage = kToolExitUsage,
    kExitNoConnection = kToolExitNoConnection,
    kExitSignOn = kToolExitSignOn,
    kExitContextRefused = kToolExitContextRefused,
    kExitCallFailed = 6,
};

// Reply lines (or with --raw the reply text) go to standard output, failures to standard
// error. The codes are wiped once handed to the broker (see signOn).
RpcExitCode RunRpcSession(const RpcOptions& options, SignOnCodes& codes);
