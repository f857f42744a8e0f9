/*
 * Runs one remote call in stages: sign on, open a context if one was given, then fill the
 * parameters, call and print. A stage starts only while the result is still kExitOk, so the first
 * failure decides the exit code. One local broker carries the session through all stages.
 */
#include "RpcSession.h"

#include "Trpcb.h"

#include <cstdio>
#include <exception>

namespace {

void printBytes(const std::string& text) {
    print(text, stdout, TextBytes::Host);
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

RpcExitCode call(TRPCBroker& broker, const RpcOptions& options) {
    try {
        // Inside the try, so an exception while filling parameters also ends as kExitCallFailed.
        fillParameters(broker, options.parameters);
        broker.setRemoteProcedure(options.procedure);
        if (options.raw) {
            printBytes(broker.CallToString());
        } else {
            broker.Call();
            for (const std::string& line : broker.Results()) {
                // Raw text gets no added newline; here an empty result line still prints as a
                // blank one.
                printBytes(line);
                std::fputc('\n', stdout);
            }
        }
    } catch (const std::exception& error) {
        printError(failureText(broker, error), TextBytes::Host);
        return kExitCallFailed;
    }
    return kExitOk;
}

} // namespace

RpcExitCode RunRpcSession(const RpcOptions& options, SignOnCodes& codes) {
    TRPCBroker broker;
    // The cast relies on RpcExitCode reusing the kToolExit values.
    RpcExitCode result = static_cast<RpcExitCode>(signOn(broker, options.connection, codes));
    if (result == kExitOk && options.context)
        result = static_cast<RpcExitCode>(openContext(broker, *options.context, "tarvik-rpc"));
    if (result == kExitOk)
        result = call(broker, options);
    // Pushes out buffered output before main checks whether it was written.
    std::fflush(stdout);
    return result;
}
