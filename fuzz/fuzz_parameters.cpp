// The parameter encoding and decoding pair: a parameter list drawn from the input, encoded by the
// client's BuildRequest and decoded by the host's RequestDecoder, gives the same list. A list too
// large for its length fields is refused by the encoder, and only then.
#include "FuzzEntry.h"

#include "RequestDecoder.h"
#include "Rpcberr.h"
#include "TParams.h"
#include "WireProtocol.h"

#include <string>

namespace {

constexpr std::size_t kShortField = 999; // a 3-digit length field
constexpr std::size_t kLongField = 99999;

struct Drawn {
    std::string procedure;
    std::string version;
    bool fieldTooLong = false;   // a 3-digit field or the version's count byte overflows
    bool emptySubscript = false; // a list entry the host would take for the end of the list
    std::size_t bytes = 0;       // an upper bound of the request's size
};

// Fills params from the input; slots may stay empty or undefined.
Drawn drawRequest(FuzzInput& in, TParams& params) {
    Drawn drawn;
    // The host takes the name up to the first "^": a name never holds one.
    for (char c : in.text<std::string>(120))
        drawn.procedure.push_back(c == '^' ? '_' : c);
    drawn.version = in.text<std::string>(300);
    drawn.fieldTooLong = drawn.version.size() > 255;
    drawn.bytes = 64 + drawn.procedure.size() + drawn.version.size();
    const int count = in.byte() % 12;
    int slot = 0;
    for (int i = 0; i < count && !in.atEnd(); ++i) {
        slot += in.byte() % 3; // leaves slots empty now and then
        TParamRecord& record = params[slot++];
        const std::uint8_t kind = in.byte() % 4;
        if (kind == ptUndefined)
            continue;
        record.ParamType = static_cast<TParamType>(kind);
        drawn.bytes += 4;
        if (kind != ptList) {
            record.Value = in.text<std::string>(1100);
            drawn.fieldTooLong = drawn.fieldTooLong || record.Value.size() + 1 > kShortField;
            drawn.bytes += record.Value.size();
            continue;
        }
        record.Value = in.text<std::string>(8); // replaced by ".x" on the wire
        drawn.bytes += 2 + 3;
        const int entries = in.byte() % 8;
        for (int e = 0; e < entries && !in.atEnd(); ++e) {
            const std::string subscript = in.text<std::string>(1100);
            record.Mult[subscript] = in.text<std::string>(1100);
        }
        // Subscripts match without letter case: a later setting may have replaced a value.
        for (const auto& [subscript, value] : record.Mult.entries()) {
            drawn.emptySubscript = drawn.emptySubscript || subscript.empty();
            drawn.fieldTooLong =
                drawn.fieldTooLong || subscript.size() > kShortField || value.size() > kShortField;
            drawn.bytes += 6 + subscript.size() + std::max<std::size_t>(value.size(), 1);
        }
    }
    return drawn;
}

void checkDecoded(const TParams& params, const tarvikhost::HostCall& call) {
    std::size_t at = 0;
    for (int i = 0; i < params.Count(); ++i) {
        const TParamRecord* record = params.slot(i);
        if (!record || record->ParamType == ptUndefined)
            continue;
        fuzzCheck(at < call.params.size(), "a parameter is missing");
        const tarvikhost::HostParam& param = call.params[at++];
        fuzzCheck(static_cast<int>(param.kind) == record->ParamType, "parameter kind differs");
        fuzzCheck(param.value == record->Value, "parameter value differs");
        if (record->ParamType == ptList)
            fuzzCheck(param.entries == record->Mult.entries(), "list entries differ");
        else
            fuzzCheck(param.entries.empty(), "a plain parameter got list entries");
    }
    fuzzCheck(at == call.params.size(), "the host decoded more parameters than were sent");
}

} // namespace

TARVIK_FUZZ_TARGET(fuzzParameters) {
    FuzzInput in(data, size);
    TParams params;
    const Drawn drawn = drawRequest(in, params);
    std::string body;
    try {
        body = BuildRequest(drawn.procedure, drawn.version, params);
    } catch (const EBrokerError& e) {
        if (e.Code == 10022) {
            fuzzCheck(drawn.emptySubscript, "a request without an empty subscript refused as having one");
            return 0;
        }
        fuzzCheck(e.Code == 10040, "a refused request names another error than 10040");
        fuzzCheck(drawn.fieldTooLong || drawn.bytes > kLongField, "a request that fits was refused");
        return 0;
    }
    fuzzCheck(!drawn.fieldTooLong, "a field too long for its length was sent");
    fuzzCheck(!drawn.emptySubscript, "a list entry with an empty subscript was sent");
    fuzzCheck(body.size() >= 5 && tarvikhost::decodeTotal(body.substr(0, 5)) == body.size() - 5,
              "the total does not count the request");
    std::string error;
    const auto message = tarvikhost::decodeMessage(body.substr(5), &error);
    if (!message)
        std::fprintf(stderr, "host: %s\n", error.c_str());
    fuzzCheck(message.has_value(), "the host cannot decode what the client encoded");
    fuzzCheck(message->kind == tarvikhost::DecodedMessage::Kind::Call, "a call decoded as another message");
    fuzzCheck(message->call.procedure == drawn.procedure, "procedure name differs");
    fuzzCheck(message->call.version == (drawn.version.empty() ? "0" : drawn.version), "version differs");
    checkDecoded(params, message->call);
    return 0;
}
