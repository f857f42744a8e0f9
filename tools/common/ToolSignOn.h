#pragma once
// Signing a command-line program on to the host: the codes, a silent sign-on with the
// connection options, and the application context. Failures are printed on standard error and
// give the programs' shared exit codes.
#include "ErrorLine.h"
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

// The codes from the credentials file of --credentials; else from TARVIK_ACCESS_CODE and
// TARVIK_VERIFY_CODE; else from $CREDENTIALS_DIRECTORY; else from the default credentials file
// when there is one; else asked on the terminal (see CodePrompt.h and Credentials.h). nullopt,
// with the reason printed, when none of these gives both.
std::optional<SignOnCodes> readSignOnCodes(const char* program, const ConnectionOptions& options);

// With verbose steps on, verboseStep prints "PROGRAM: TEXT" on standard error (connecting,
// signed on, context opened).
void setVerboseSteps(bool on);
void verboseStep(const std::string& text);

// Connects and signs on silently with the codes, which are wiped here once handed to the broker
// and there once it has signed on. kToolExitOk, kToolExitNoConnection or kToolExitSignOn.
ToolExitCode signOn(TRPCBroker& broker, const ConnectionOptions& options, SignOnCodes& codes);

// kToolExitOk, or kToolExitContextRefused with the reason printed.
ToolExitCode openContext(TRPCBroker& broker, const std::string& context, const char* program);
