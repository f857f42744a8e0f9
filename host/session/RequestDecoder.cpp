/*
 * Turns the bytes of one message into a DecodedMessage by walking them front to back with a
 * FieldReader. decodeBody tells the kind from the first byte and the start of the block, then
 * passes calls to decodeCall and connects to decodeConnect. Nested blocks get a reader of their
 * own, which must end exactly at the last byte. A mismatch throws Malformed, which decodeMessage
 * turns into an empty result and an error text, so no half-filled message gets out.
 */
#include "RequestDecoder.h"

#include "PortText.h"
#include "WireConstants.h"

#include <stdexcept>

namespace tarvikhost {

namespace {

struct Malformed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the fields of a message front to back; every read checks that the bytes are there.
class FieldReader {
public:
    // Keeps a reference, not a copy: the string must outlive the reader, so a temporary must not
    // be passed here.
    explicit FieldReader(const std::string& text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    std::size_t remaining() const { return text_.size() - pos_; }

    std::string take(std::size_t count, const char* what) {
        // Compared with what is left instead of adding count to pos_, so the sum cannot overflow;
        // pos_ never passes the end.
        if (count > remaining())
            throw Malformed(std::string(what) + " runs past the end of the message");
        std::string out = text_.substr(pos_, count);
        pos_ += count;
        return out;
    }

    // Reads a fixed-width number, leading zeros included: "012" goes through 0 and 1 to 12. Signs
    // and blanks are refused. The callers ask for three or five digits, so value cannot overflow.
    std::size_t number(int digits, const char* what) {
        const std::string field = take(static_cast<std::size_t>(digits), what);
        std::size_t value = 0;
        for (const char c : field) {
            if (c < '0' || c > '9')
                throw Malformed(std::string(what) + " is not a decimal length: \"" + field + "\"");
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        return value;
    }

    std::string prefixed(int digits, const char* what) { return take(number(digits, what), what); }

    std::string rest() { return take(remaining(), "rest"); }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

// Each item is a three-digit length, a type digit and the value, and the length counts the type
// digit. "0050ABCD0011" gives the literal "ABCD" and a reference with an empty value; an empty
// text gives no parameters.
std::vector<HostParam> decodeParams(const std::string& text) {
    std::vector<HostParam> params;
    FieldReader reader(text);
    while (!reader.atEnd()) {
        const std::string item = reader.prefixed(3, "parameter");
        if (item.empty())
            throw Malformed("parameter without a type digit");
        HostParam param;
        switch (item[0]) {
        case '0': param.kind = HostParam::Kind::Literal; break;
        case '1': param.kind = HostParam::Kind::Reference; break;
        case '2': param.kind = HostParam::Kind::List; break;
        default: throw Malformed(std::string("unknown parameter type ") + item[0]);
        }
        param.value = item.substr(1);
        params.push_back(std::move(param));
    }
    return params;
}

// The list section holds one run of entries per list parameter, each ended by "000". A client
// leaves the section out when it would be a single "000", so an empty section means empty lists.
void decodeListSection(const std::string& section, std::vector<HostParam>& params) {
    if (section.empty())
        return;
    FieldReader reader(section);
    for (HostParam& param : params) {
        if (param.kind != HostParam::Kind::List)
            continue;
        // "0011003abc000" is the entry "1" = "abc" and the end of the run. The end is looked for
        // only where a subscript length is due, so a value may be empty: "0011000000" is "1" with
        // an empty value, then the end.
        for (;;) {
            const std::size_t subscriptLength = reader.number(3, "list subscript");
            if (subscriptLength == 0)
                break;
            std::string subscript = reader.take(subscriptLength, "list subscript");
            std::string value = reader.prefixed(3, "list value");
            param.entries.emplace_back(std::move(subscript), std::move(value));
        }
    }
    if (!reader.atEnd())
        throw Malformed("bytes after the list section");
}

HostCall decodeCall(const std::string& version, const std::string& callBlock,
                    const std::string& listSection) {
    FieldReader block(callBlock);
    // Skipped without a comparison, because decodeBody calls this only after it has matched the
    // header.
    block.take(sizeof kCallHeader - 1, "call header");
    const std::string procedureBlock = block.prefixed(5, "procedure block");
    if (!block.atEnd())
        throw Malformed("bytes after the procedure block");

    FieldReader proc(procedureBlock);
    const std::string flag = proc.take(1, "list flag");
    if (flag != "0" && flag != "1")
        throw Malformed("list flag is \"" + flag + "\"");
    // The search starts behind the flag, so caret is at least 1 and caret - 1 is the length of the
    // name: in "0ABC^00000" the caret is at 4 and the name has 3 bytes.
    const std::size_t caret = procedureBlock.find('^', 1);
    if (caret == std::string::npos)
        throw Malformed("procedure name without \"^\"");
    HostCall call;
    call.version = version;
    call.procedure = proc.take(caret - 1, "procedure name");
    proc.take(1, "caret");
    call.params = decodeParams(proc.prefixed(5, "parameter text"));
    if (!proc.atEnd())
        throw Malformed("bytes after the parameter text");

    bool hasList = false;
    for (const HostParam& param : call.params)
        hasList = hasList || param.kind == HostParam::Kind::List;
    if (hasList != (flag == "1"))
        throw Malformed("list flag " + flag + " does not match the parameters");
    if (!hasList && !listSection.empty())
        throw Malformed("list section in a call without list parameters");
    decodeListSection(listSection, call.params);
    return call;
}

DecodedMessage decodeConnect(const std::string& version, const std::string& block) {
    // TCPconnect^address^port^host name^
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // A piece counts only when a caret ends it. Text after the last caret leaves start short of
    // the block's end and fails the check below, as does an extra caret, which makes a fifth
    // piece.
    for (std::size_t caret; (caret = block.find('^', start)) != std::string::npos; start = caret + 1)
        pieces.push_back(block.substr(start, caret - start));
    if (pieces.size() != 4 || start != block.size() || pieces[0] != kConnectTag)
        throw Malformed("connect block is not TCPconnect^address^port^host^");
    const std::string& port = pieces[2];
    const std::optional<int> number = portFromText(port);
    if (!number) {
        // Only chooses the error text: one to five digits are reported as out of range, anything
        // else is shown in quotes as no number.
        const bool digits =
            !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
        throw Malformed(digits ? "connect port " + port + " out of range" : "connect port \"" + port + "\"");
    }
    DecodedMessage message;
    message.kind = DecodedMessage::Kind::Connect;
    message.version = version;
    message.address = pieces[1];
    message.port = static_cast<std::uint16_t>(*number);
    message.hostName = pieces[3];
    return message;
}

DecodedMessage decodeBody(const std::string& body) {
    FieldReader reader(body);
    // An empty body also takes this branch and fails there, when the five-digit length is read.
    if (body.empty() || body[0] != '|') {
        if (reader.prefixed(5, "goodbye") != kGoodbyeText || !reader.atEnd())
            throw Malformed("neither a version field nor the goodbye");
        DecodedMessage message;
        message.kind = DecodedMessage::Kind::Goodbye;
        return message;
    }
    reader.take(1, "version mark");
    // Without the cast to unsigned char, a length byte of 80 or more could turn negative and then
    // into a huge size.
    const std::size_t versionLength = static_cast<unsigned char>(reader.take(1, "version length")[0]);
    const std::string version = reader.take(versionLength, "version");
    const std::string block = reader.prefixed(5, "call block");
    const std::string listSection = reader.rest();
    if (block.compare(0, sizeof kCallHeader - 1, kCallHeader) == 0) {
        DecodedMessage message;
        message.kind = DecodedMessage::Kind::Call;
        // A call carries its version in message.call; message.version stays empty.
        message.call = decodeCall(version, block, listSection);
        return message;
    }
    if (block.compare(0, sizeof kConnectTag - 1, kConnectTag) != 0)
        throw Malformed("block has neither the call header nor TCPconnect");
    if (!listSection.empty())
        throw Malformed("bytes after the connect block");
    return decodeConnect(version, block);
}

} // namespace

std::optional<std::size_t> decodeTotal(const std::string& field) {
    // Checked before the conversion because stoul would take leading blanks and a sign, and would
    // throw on a field without digits. "00042" gives 42.
    if (field.size() != 5 || field.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoul(field));
}

std::optional<DecodedMessage> decodeMessage(const std::string& body, std::string* error) {
    try {
        // Other exceptions, such as a failed allocation, go on to the caller. On success error is
        // left untouched.
        return decodeBody(body);
    } catch (const Malformed& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

} // namespace tarvikhost
