#include "ToolSignOn.h"

#include "CodePrompt.h"
#include "Credentials.h"
#include "LocalText.h"
#include "ErrorLine.h"
#include "Rpcberr.h"
#include "TorvoLogin.h"
#include "Trpcb.h"

#include <QFileInfo>

#include <cstdlib>

namespace {

bool verboseSteps = false;

std::optional<SignOnCodes> fromFile(const char* program, const std::string& path) {
    std::string error;
    auto codes = readCredentialsFile(path, error);
    if (!codes)
        printError(std::string(program) + ": " + error);
    return codes;
}

} // namespace

void setVerboseSteps(bool on) {
    verboseSteps = on;
}

void verboseStep(const std::string& text) {
    if (verboseSteps)
        printError(programName() + ": " + text);
}

std::optional<SignOnCodes> readSignOnCodes(const char* program, const ConnectionOptions& options) {
    if (options.credentials)
        return fromFile(program, *options.credentials);
    if (!std::getenv("TARVIK_ACCESS_CODE") && !std::getenv("TARVIK_VERIFY_CODE")) {
        std::string error;
        if (auto codes = readSystemdCredentials(error))
            return codes;
        if (!error.empty()) {
            printError(std::string(program) + ": " + error);
            return std::nullopt;
        }
        if (const std::string path = defaultCredentialsFile();
            QFileInfo::exists(QString::fromLocal8Bit(path.c_str())))
            return fromFile(program, path);
    }
    auto accessCode = readCode("TARVIK_ACCESS_CODE", ourtext::translate("Prompts", "Access code: ").c_str());
    auto verifyCode = accessCode ? readCode("TARVIK_VERIFY_CODE", ourtext::translate("Prompts", "Verify code: ").c_str()) : std::nullopt;
    if (!accessCode || !verifyCode) {
        printError(std::string(program) + ": " +
                   ourtext::translate("Errors", "no sign-on codes: give --credentials FILE, set TARVIK_ACCESS_CODE "
                                                "and TARVIK_VERIFY_CODE, or run it from a terminal"));
        if (accessCode)
            WipeSecret(*accessCode);
        return std::nullopt;
    }
    return SignOnCodes{std::move(*accessCode), std::move(*verifyCode)};
}

ToolExitCode signOn(TRPCBroker& broker, const ConnectionOptions& options, SignOnCodes& codes) {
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
    WipeSecret(codes.accessCode);
    WipeSecret(codes.verifyCode);

    ToolExitCode result = kToolExitOk;
    verboseStep(ourtext::arg(ourtext::translate("Steps", "connecting to %1:%2"),
                             {broker.Server(), std::to_string(broker.ListenerPort)}));
    try {
        broker.setConnected(true);
        verboseStep(ourtext::translate("Steps", "signed on"));
    } catch (const EBrokerError& error) {
        printError(failureLine(broker, error), TextBytes::Host);
        result = error.Code == kSignOnNotCompleted ? kToolExitSignOn : kToolExitNoConnection;
    } catch (const std::exception& error) {
        printError(failureLine(broker, error), TextBytes::Host);
        result = kToolExitNoConnection;
    }
    WipeSecret(login.AccessCode);
    WipeSecret(login.VerifyCode);
    return result;
}

ToolExitCode openContext(TRPCBroker& broker, const std::string& context, const char* program) {
    try {
        if (broker.CreateContext(context)) {
            verboseStep(ourtext::arg(ourtext::translate("Steps", "opened the application context '%1'"), {context}));
            return kToolExitOk;
        }
        printError(std::string(program) + ": " +
                   ourtext::arg(ourtext::translate("Errors", "the host refused the application context '%1'"), {context}));
    } catch (const std::exception& error) {
        printError(failureLine(broker, error), TextBytes::Host);
    }
    return kToolExitContextRefused;
}
