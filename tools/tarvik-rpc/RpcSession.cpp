#include "RpcSession.h"

#include "Rpcberr.h"
#include "Trpcb.h"

#include <unistd.h>

#include <cstdio>
#include <exception>

namespace {

// Text from the host goes to a terminal with its control bytes shown as \xNN, so that a reply
// or a refusal cannot drive the terminal (escape sequences, a carriage return over a line).
// Line ends (LF, CR LF) and tabs stay; a pipe or a file gets the bytes as they are.
std::string forOutput(const std::string& text, std::FILE* stream) {
    if (!::isatty(::fileno(stream)))
        return text;
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        const bool lineEnd = c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((byte < 0x20 && !lineEnd && c != '\t') || byte == 0x7F) {
            static const char digits[] = "0123456789abcdef";
            shown += "\\x";
            shown += digits[byte >> 4];
            shown += digits[byte & 0xF];
        } else {
            shown += c;
        }
    }
    return shown;
}

void print(const std::string& text, std::FILE* stream) {
    const std::string shown = forOutput(text, stream);
    std::fwrite(shown.data(), 1, shown.size(), stream);
}

void printError(const std::string& text) {
    print(text, stderr);
    std::fputc('\n', stderr);
}

void printBytes(const std::string& text) {
    print(text, stdout);
}

// The broker's record of the failure (message and sign-on reason) when it has one.
std::string failureText(const TRPCBroker& broker, const std::exception& error) {
    return broker.LastError.empty() ? std::string(error.what()) : broker.LastError;
}

void fillParameters(TRPCBroker& broker, const std::vector<RpcParameter>& parameters) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        TParamRecord& record = broker.Param()[static_cast<int>(i)];
        record.ParamType = parameters[i].type;
        record.Value = parameters[i].value;
        for (const auto& [subscript, value] : parameters[i].entries)
            record.Mult.set(subscript, value);
    }
}

RpcExitCode connect(TRPCBroker& broker) {
    try {
        broker.setConnected(true);
    } catch (const EBrokerError& error) {
        printError(failureText(broker, error));
        return error.Code == kSignOnNotCompleted ? kExitSignOn : kExitNoConnection;
    } catch (const std::exception& error) {
        printError(failureText(broker, error));
        return kExitNoConnection;
    }
    return kExitOk;
}

RpcExitCode openContext(TRPCBroker& broker, const std::string& context) {
    try {
        if (broker.CreateContext(context))
            return kExitOk;
        printError("tarvik-rpc: the host refused the application context '" + context + "'");
    } catch (const std::exception& error) {
        printError(failureText(broker, error));
    }
    return kExitContextRefused;
}

RpcExitCode call(TRPCBroker& broker, const RpcOptions& options) {
    try {
        fillParameters(broker, options.parameters);
        broker.setRemoteProcedure(options.procedure);
        if (options.raw) {
            printBytes(broker.CallToString());
        } else {
            broker.Call();
            for (const std::string& line : broker.Results()) {
                printBytes(line);
                std::fputc('\n', stdout);
            }
        }
    } catch (const std::exception& error) {
        printError(failureText(broker, error));
        return kExitCallFailed;
    }
    return kExitOk;
}

} // namespace

RpcExitCode RunRpcSession(const RpcOptions& options, std::string& accessCode, std::string& verifyCode) {
    TRPCBroker broker;
    if (options.server)
        broker.setServer(*options.server);
    if (options.port)
        broker.ListenerPort = *options.port;
    if (options.timeLimit)
        broker.setCallTimeLimit(*options.timeLimit);
    broker.KernelLogIn = false;
    TTorvoLogin& login = broker.LogIn();
    login.Mode = lmAVCodes;
    login.AccessCode = accessCode;
    login.VerifyCode = verifyCode;
    if (options.division)
        login.Division = *options.division;
    WipeSecret(accessCode);
    WipeSecret(verifyCode);

    RpcExitCode result = connect(broker);
    WipeSecret(login.AccessCode);
    WipeSecret(login.VerifyCode);
    if (result == kExitOk && options.context)
        result = openContext(broker, *options.context);
    if (result == kExitOk)
        result = call(broker, options);
    std::fflush(stdout);
    return result;
}
