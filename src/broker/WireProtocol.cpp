/*
 * Builds the length-prefixed texts sent to the host and interprets the text that comes back. A
 * request is made in two passes: measureRequest adds up the sizes and refuses what cannot be sent,
 * then BuildRequest writes the text and alters the parameters. The two passes must agree byte for
 * byte, because each length goes out ahead of the text it counts. The connect and goodbye messages
 * nest the same kind of prefix, and reply text is checked for the host's error mark or cut into
 * lines.
 */
#include "WireProtocol.h"

#include "Rpcberr.h"
#include "WinSockCodes.h"

namespace {

constexpr std::size_t kShortFieldMax = 999;  // a 3-digit length field
constexpr std::size_t kLongFieldMax = 99999; // a 5-digit length field
constexpr std::size_t kVersionMax = 255;     // the version's count byte
// sizeof counts the terminating NUL, which is not sent.
constexpr std::size_t kHeaderSize = sizeof(kCallHeader) - 1;
constexpr int kMaxLengthDigits = 5;

// Writes n as a zero-padded decimal of the given width; a wider n keeps only its last digits.
void appendCount(std::string& out, std::size_t n, int digits) {
    // Holds digits only, with no terminator, so digits must not exceed kMaxLengthDigits.
    char buffer[kMaxLengthDigits];
    // Fills from the right: 42 at width 3 gives "042", while 1234 gives "234".
    for (int i = digits - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(digits));
}

void appendPrefixed(std::string& out, const std::string& text, int digits) {
    appendCount(out, text.size(), digits);
    out += text;
}

// Returns a reference to the argument or to the static "0", so the result must not outlive the
// version passed in.
const std::string& versionText(const std::string& version) {
    static const std::string zero = "0";
    return version.empty() ? zero : version;
}

void appendVersionField(std::string& out, const std::string& version) {
    const std::string& text = versionText(version);
    out += '|';
    // The count is one raw byte, not decimal text: "1.1" goes out as "|", the byte 3, "1.1".
    out += static_cast<char>(static_cast<unsigned char>(text.size()));
    out += text;
}

// Both passes use this test, so they skip the same slots; a skipped slot leaves no placeholder in
// the request.
bool sent(const TParamRecord* record) {
    return record && record->ParamType != ptUndefined;
}

// The sizes of a request, worked out before anything is built or changed, so that a field too
// long for its length is refused up front instead of being sent with a wrapped length.
struct RequestSizes {
    std::size_t paramText = 0;
    std::size_t listSection = 0;
    // Entries plus one terminator for each list; BuildRequest uses it to decide whether the
    // section is sent.
    std::size_t listLines = 0;
    bool hasList = false;
};

// Only reads the parameters, so a refusal here leaves them as the caller set them.
RequestSizes measureRequest(const std::string& procedure, const TParams& params) {
    const auto refuse = [&](const std::string& what, int code = WinSockCode::MessageTooLong) {
        RaiseBrokerError("BuildRequest: " + procedure + ": " + what, code);
    };
    RequestSizes sizes;
    const int count = params.Count();
    for (int i = 0; i < count; ++i) {
        const TParamRecord* record = params.slot(i);
        if (!sent(record))
            continue;
        const std::string name = "parameter " + std::to_string(i);
        if (record->ParamType != ptList) {
            // The length also counts the type digit, so the longest value is 998 bytes.
            if (record->Value.size() + 1 > kShortFieldMax)
                refuse(name + " longer than " + std::to_string(kShortFieldMax - 1) + " characters");
            // Three length digits, the type digit and the value: "abc" takes 7 bytes, "004" plus
            // the digit plus "abc".
            sizes.paramText += 3 + 1 + record->Value.size();
            continue;
        }
        sizes.hasList = true;
        // Counts kListName rather than the present Value, which BuildRequest overwrites with that
        // name.
        sizes.paramText += 3 + 1 + (sizeof(kListName) - 1);
        for (const auto& [subscript, value] : record->Mult.entries()) {
            // An empty subscript would be sent as "000", which ends the list for the host.
            if (subscript.empty())
                refuse(name + " has an empty subscript", WinSockCode::InvalidArgument);
            if (subscript.size() > kShortFieldMax)
                refuse(name + " subscript longer than " + std::to_string(kShortFieldMax) + " characters");
            if (value.size() > kShortFieldMax)
                refuse(name + " entry value longer than " + std::to_string(kShortFieldMax) + " characters");
            // An empty value counts as one byte, since BuildRequest puts kEmptyListValue in its
            // place.
            sizes.listSection += 3 + subscript.size() + 3 + (value.empty() ? 1 : value.size());
            ++sizes.listLines;
        }
        sizes.listSection += sizeof(kListEnd) - 1;
        ++sizes.listLines;
    }
    if (sizes.paramText > kLongFieldMax)
        refuse("parameter text longer than " + std::to_string(kLongFieldMax) + " characters");
    return sizes;
}

} // namespace

std::string LengthPrefixed(const std::string& text, int digits) {
    // Checked before appendCount runs, whose buffer holds no more than kMaxLengthDigits digits.
    if (digits < 1 || digits > kMaxLengthDigits)
        RaiseBrokerError("LengthPrefixed: width " + std::to_string(digits) + " is not 1 to " +
                             std::to_string(kMaxLengthDigits),
                         WinSockCode::InvalidArgument);
    std::string out;
    out.reserve(static_cast<std::size_t>(digits) + text.size());
    appendPrefixed(out, text, digits);
    return out;
}

std::string VersionField(const std::string& version) {
    std::string out;
    appendVersionField(out, version);
    return out;
}

std::string BuildRequest(const std::string& procedure, const std::string& version, TParams& params) {
    const auto refuse = [&](const std::string& what) {
        RaiseBrokerError("BuildRequest: " + procedure + ": " + what, WinSockCode::MessageTooLong);
    };
    if (version.size() > kVersionMax)
        refuse("version longer than " + std::to_string(kVersionMax) + " characters");
    // Must come before the writing loop: every refusal has to happen while the parameters are
    // still unchanged.
    const RequestSizes sizes = measureRequest(procedure, params);
    // A list section of fewer than two lines (a lone terminator) is neither sent nor counted.
    const bool withListSection = sizes.listLines >= 2;
    // List flag, procedure, "^", the five-digit length and the parameter text: "ABC" without
    // parameters gives 1 + 3 + 1 + 5 + 0 = 10.
    const std::size_t procedureBlock = 1 + procedure.size() + 1 + 5 + sizes.paramText;
    const std::size_t callBlock = kHeaderSize + 5 + procedureBlock;
    const std::size_t versionField = 2 + versionText(version).size();
    // Leaves out its own five digits, which the reserve below adds. The 5 here is the length field
    // in front of the call block.
    const std::size_t total = versionField + 5 + callBlock + (withListSection ? sizes.listSection : 0);
    // Each block contains the one before it, so testing from the inside out names the smallest
    // part that is too long.
    if (procedureBlock > kLongFieldMax)
        refuse("procedure block longer than " + std::to_string(kLongFieldMax) + " characters");
    if (callBlock > kLongFieldMax)
        refuse("call block longer than " + std::to_string(kLongFieldMax) + " characters");
    if (total > kLongFieldMax)
        refuse("request longer than " + std::to_string(kLongFieldMax) + " characters");

    std::string body;
    body.reserve(5 + total);
    appendCount(body, total, 5);
    appendVersionField(body, version);
    appendCount(body, callBlock, 5);
    body += kCallHeader;
    appendCount(body, procedureBlock, 5);
    body += sizes.hasList ? '1' : '0';
    body += procedure;
    body += '^';
    appendCount(body, sizes.paramText, 5);

    // Entries are gathered apart because they follow the text of all parameters, while this loop
    // meets them in between.
    std::string listSection;
    listSection.reserve(sizes.listSection);
    const int count = params.Count();
    for (int i = 0; i < count; ++i) {
        TParamRecord* record = params.slot(i);
        if (!sent(record))
            continue;
        if (record->ParamType != ptList) {
            appendCount(body, record->Value.size() + 1, 3);
            body += static_cast<char>('0' + record->ParamType);
            body += record->Value;
            continue;
        }
        // Changes the caller's record; the list's contents travel in the list section and only
        // this name stands among the parameters.
        record->Value = kListName;
        appendCount(body, record->Value.size() + 1, 3);
        body += '2';
        body += record->Value;
        TMult& mult = record->Mult;
        for (std::size_t e = 0; e < mult.entries().size(); ++e) {
            const std::string& subscript = mult.entries()[e].first;
            // The replacement is made in the caller's list too, and the value is read again below
            // so that the new one is sent.
            if (mult.entries()[e].second.empty())
                mult.set(subscript, kEmptyListValue);
            appendPrefixed(listSection, subscript, 3);
            appendPrefixed(listSection, mult.entries()[e].second, 3);
        }
        listSection += kListEnd;
    }
    if (withListSection)
        body += listSection;
    return body;
}

std::string ConnectBody(const std::string& address, int port, const std::string& hostName) {
    // Every field ends with "^", the last one included.
    const std::string call =
        std::string(kConnectTag) + "^" + address + "^" + std::to_string(port) + "^" + hostName + "^";
    const std::string fields = VersionField(kConnectVersion) + LengthPrefixed(call, 5);
    return LengthPrefixed(fields, 5);
}

std::string GoodbyeBody() {
    // The outer length counts the inner prefix as well: for a text of n bytes the inner one says n
    // and the outer n + 5.
    return LengthPrefixed(LengthPrefixed(kGoodbyeText, 5), 5);
}

void CheckHostError(const std::string& replyText) {
    // The empty test must come first, as front() on an empty string is undefined. Only the first
    // byte marks an error; the same byte further on is ordinary text.
    if (!replyText.empty() && replyText.front() == kHostErrorMark)
        RaiseBrokerError(replyText.substr(1), kMError);
}

std::vector<std::string> SplitReplyLines(const std::string& replyText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t size = replyText.size();
    // Stopping at the end of the text keeps a final line break from adding a line:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b".
    while (start < size) {
        std::size_t end = replyText.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = size;
        lines.emplace_back(replyText, start, end - start);
        start = end;
        // Taking CR and then LF makes the pair one break; in the order LF CR they count as two.
        if (start < size && replyText[start] == '\r')
            ++start;
        if (start < size && replyText[start] == '\n')
            ++start;
    }
    return lines;
}
