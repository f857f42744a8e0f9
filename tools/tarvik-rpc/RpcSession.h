#pragma once
// One tarvik-rpc run on the broker: connect and sign on silently, open the context, call,
// print.
#include "RpcCommandLine.h"

#include <string>

enum RpcExitCode {
    kExitOk = 0,
    kExitUsage = 2,
    kExitNoConnection = 3,
    kExitSignOn = 4,
    kExitContextRefused = 5,
    kExitCallFailed = 6,
};

// Reply lines (or with --raw the reply text) go to standard output, failures to standard
// error. The codes are wiped here once handed to the broker, and there once it has signed on.
RpcExitCode RunRpcSession(const RpcOptions& options, std::string& accessCode, std::string& verifyCode);
