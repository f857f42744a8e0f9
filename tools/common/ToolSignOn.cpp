/*
 * Carries a program from its codes to an open application context. readSignOnCodes gets the codes,
 * signOn copies them and the given options into the broker and connects, and openContext then asks
 * for the context on that same broker. Exceptions derived from std::exception that are thrown
 * while connecting or opening the context become a printed reason and an exit code.
 */
#include "ToolSignOn.h"

#include "CodePrompt.h"
#include "Rpcberr.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

std::optional<SignOnCodes> readSignOnCodes(const char* program) {
    auto accessCode = readCode("TARVIK_ACCESS_CODE", "Access code: ");
    // Without an access code the verify code is not asked for.
    auto verifyCode = accessCode ? readCode("TARVIK_VERIFY_CODE", "Verify code: ") : std::nullopt;
    if (!accessCode || !verifyCode) {
        printError(std::string(program) +
                   ": set TARVIK_ACCESS_CODE and TARVIK_VERIFY_CODE, or run it from a terminal");
        if (accessCode)
            WipeSecret(*accessCode);
        return std::nullopt;
    }
    return SignOnCodes{std::move(*accessCode), std::move(*verifyCode)};
}

ToolExitCode signOn(TRPCBroker& broker, const ConnectionOptions& options, SignOnCodes& codes) {
    // Options that were not given leave the broker's own settings in place.
    if (options.server)
        broker.setServer(*options.server);
    if (options.port)
        broker.ListenerPort = *options.port;
    if (options.timeLimit)
        broker.setCallTimeLimit(*options.timeLimit);
    broker.KernelLogIn = false;
    TTorvoLogin& login = broker.LogIn();
    login.Mode = lmAVCodes;
    login.AccessCode = codes.accessCode;
    login.VerifyCode = codes.verifyCode;
    if (options.division)
        login.Division = *options.division;
    // The caller's codes are used up here, so a second signOn needs them read again.
    WipeSecret(codes.accessCode);
    WipeSecret(codes.verifyCode);

    ToolExitCode result = kToolExitOk;
    try {
        broker.setConnected(true);
    } catch (const EBrokerError& error) {
        printError(failureText(broker, error), TextBytes::Host);
        // Only this code means that the sign-on itself failed; other broker errors count as no
        // connection.
        result = error.Code == kSignOnNotCompleted ? kToolExitSignOn : kToolExitNoConnection;
    } catch (const std::exception& error) {
        printError(failureText(broker, error), TextBytes::Host);
        result = kToolExitNoConnection;
    }
    // Reached after success and after a caught failure alike.
    WipeSecret(login.AccessCode);
    WipeSecret(login.VerifyCode);
    return result;
}

ToolExitCode openContext(TRPCBroker& broker, const std::string& context, const char* program) {
    try {
        if (broker.CreateContext(context))
            return kToolExitOk;
        printError(std::string(program) + ": the host refused the application context '" + context + "'");
    } catch (const std::exception& error) {
        printError(failureText(broker, error), TextBytes::Host);
    }
    return kToolExitContextRefused;
}

std::string failureText(const TRPCBroker& broker, const std::exception& error) {
    return broker.LastError.empty() ? std::string(error.what()) : broker.LastError;
}
