#pragma once
// Signing a command-line program on to the host: the codes, a silent sign-on with the
// connection options, and the application context. Failures are printed on standard error and
// give the programs' shared exit codes.
#include "ToolOptions.h"
#include "ToolOutput.h"

#include <exception>
#include <optional>
#include <string>

class TRPCBroker;

enum ToolExitCode {
    kToolExitOk = 0,
    kToolExitUsage = 2,
    kToolExitNoConnection = 3,
    kToolExitSignOn = 4,
    kToolExitContextRefused = 5,
};

struct SignOnCodes {
    std::string accessCode;
    std::string verifyCode;
};

// The codes from TARVIK_ACCESS_CODE and TARVIK_VERIFY_CODE, or asked on the terminal (see
// CodePrompt.h). nullopt, with the reason printed, when neither is possible.
std::optional<SignOnCodes> readSignOnCodes(const char* program);

// Connects and signs on silently with the codes, which are wiped here once handed to the broker
// and there once it has signed on. kToolExitOk, kToolExitNoConnection or kToolExitSignOn.
ToolExitCode signOn(TRPCBroker& broker, const ConnectionOptions& options, SignOnCodes& codes);

// kToolExitOk, or kToolExitContextRefused with the reason printed.
ToolExitCode openContext(TRPCBroker& broker, const std::string& context, const char* program);

// The broker's record of a failure (message and sign-on reason) when it has one.
std::string failureText(const TRPCBroker& broker, const std::exception& error);
