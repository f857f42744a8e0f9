// Decoding of request, connect and goodbye bodies, well-formed and broken, and agreement with
// the client's own request encoder.
#include "RequestDecoder.h"
#include "TParams.h"
#include "WireProtocol.h"
#include "test_hostserver_client.h"

#include <gtest/gtest.h>

using namespace tarvikhost;
using rawclient::callMessage;
using rawclient::Item;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The body of a whole message: what follows "{KQM}" and the total.
std::string bodyOf(const std::string& message) {
    // The offset 10 is the five characters of "{KQM}" plus the five digits of the total. substr
    // throws if a message is shorter than that.
    return message.substr(10);
}

// A parameter as decoded, written compactly so that a table row shows it at a glance.
std::string describe(const HostParam& p) {
    // A kind that is neither Literal nor Reference gets "M:", the prefix the rows below use for
    // list parameters.
    std::string out = p.kind == HostParam::Kind::Literal ? "L:" : p.kind == HostParam::Kind::Reference ? "R:" : "M:";
    out += p.value;
    // Entries are written in the order the decoder kept them, so a comparison checks that order
    // too: value ".x" with entries 1=A and 2=B becomes "M:.x [1]=A [2]=B".
    for (const auto& [subscript, value] : p.entries)
        out += " [" + subscript + "]=" + value;
    return out;
}

// Gives one string per parameter in call order, so a single vector comparison catches a missing,
// extra, swapped or altered parameter.
std::vector<std::string> describe(const HostCall& call) {
    std::vector<std::string> out;
    for (const HostParam& p : call.params)
        out.push_back(describe(p));
    return out;
}

struct CallCase {
    const char* name;
    // The whole framed message goes in here; the test cuts the frame off with bodyOf before it
    // decodes.
    std::string message;
    std::string procedure;
    std::string version;
    std::vector<std::string> params;
};

// GoogleTest finds this overload through the namespace of its argument and prints the row's name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeCallTest : public ::testing::TestWithParam<CallCase> {};

TEST_P(DecodeCallTest, DecodesProcedureVersionAndParameters) {
    std::string error;
    const auto decoded = decodeMessage(bodyOf(GetParam().message), &error);
    // An ASSERT is needed because the next lines dereference the optional; the decoder's own error
    // text then says why the row failed.
    ASSERT_TRUE(decoded) << error;
    ASSERT_EQ(decoded->kind, DecodedMessage::Kind::Call);
    EXPECT_EQ(decoded->call.procedure, GetParam().procedure);
    EXPECT_EQ(decoded->call.version, GetParam().version);
    EXPECT_EQ(describe(decoded->call), GetParam().params);
}

// A list section is a run of three-digit lengths, each followed by its text, and "000" closes one
// list: "0011" "001A" is subscript 1 with value A. Two lists need two terminators, hence "000000"
// for two empty ones, while a single empty list may come without a section. A parameter's own
// three-digit length also counts its type digit, so 998 value bytes plus 1 make 999, the most it
// can hold. The value with a zero byte is built with an explicit size of 6, as a plain literal
// would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Requests, DecodeCallTest,
    ::testing::Values(
        CallCase{"WorkedExample", callMessage("RQ W/L IMPORT API", "0", {{'0', "ABC"}}), "RQ W/L IMPORT API", "0", {"L:ABC"}},
        CallCase{"NoParameters", callMessage("KQM IM HERE", "1.106", {}), "KQM IM HERE", "1.106", {}},
        CallCase{"EmptyLiteral", callMessage("P", "0", {{'0', ""}}), "P", "0", {"L:"}},
        CallCase{"LongestLiteral", callMessage("P", "0", {{'0', std::string(998, 'v')}}), "P", "0", {"L:" + std::string(998, 'v')}},
        CallCase{"ValueWithCaretsAndBinary", callMessage("P", "0", {{'0', std::string("a^b\0\x01\xff", 6)}}), "P", "0",
                 {"L:" + std::string("a^b\0\x01\xff", 6)}},
        CallCase{"ReferenceThenLiteral", callMessage("P", "2", {{'1', "DUZ(2)"}, {'0', "x"}}), "P", "2", {"R:DUZ(2)", "L:x"}},
        CallCase{"ListWithEmptyEntry", callMessage("P", "0", {{'2', ".x"}}, "0011" "001A" "0012" "001\x01" "000"), "P", "0",
                 {"M:.x [1]=A [2]=\x01"}},
        CallCase{"TwoListsInOrder", callMessage("P", "0", {{'2', ".x"}, {'0', "mid"}, {'2', ".x"}}, "001a001b000" "001c001d001e001f000"),
                 "P", "0", {"M:.x [a]=b", "L:mid", "M:.x [c]=d [e]=f"}},
        CallCase{"TwoEmptyLists", callMessage("P", "0", {{'2', ".x"}, {'2', ".x"}}, "000000"), "P", "0", {"M:.x", "M:.x"}},
        CallCase{"EmptyListThenFilledList", callMessage("P", "0", {{'2', ".x"}, {'2', ".x"}}, "000" "001k001v000"), "P", "0",
                 {"M:.x", "M:.x [k]=v"}},
        CallCase{"SingleEmptyListWithoutSection", callMessage("P", "0", {{'2', ".x"}}), "P", "0", {"M:.x"}},
        CallCase{"LongVersion", callMessage("P", std::string(255, '9'), {}), "P", std::string(255, '9'), {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BrokenCase {
    const char* name;
    // Unlike the message in CallCase, this is already the bare body, so hand-made input needs no
    // "{KQM}" and total.
    std::string body;
    std::string reason; // part of the error text
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeBrokenTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DecodeBrokenTest, IsRefusedWithItsReason) {
    std::string error;
    EXPECT_FALSE(decodeMessage(GetParam().body, &error));
    // Finding the reason inside the error text proves that the body failed at the intended check;
    // a refusal for another cause fails the row.
    EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

using rawclient::lengthPrefixed;

// Cuts n bytes off the end of a well-formed body.
std::string shortened(const std::string& message, std::size_t n) {
    const std::string body = bodyOf(message);
    // Only the tail goes, so the length fields inside still promise the full size. n must not
    // exceed the body size, or the unsigned subtraction wraps and nothing is cut.
    return body.substr(0, body.size() - n);
}

// A request body around a hand-made procedure block (flag, name, "^", parameter text).
std::string rawCall(const std::string& procedureBlock, const std::string& header = "007KQM;;;;") {
    // Both block lengths are computed here, so a row breaks only what it passes in. For "0P^00000"
    // the inner length is 8 and the outer one 10 + 5 + 8 = 23. The literal is split after \x01
    // because a hex escape would otherwise swallow the following "0".
    return "|\x01" "0" + lengthPrefixed(header + lengthPrefixed(procedureBlock, 5), 5);
}

std::string rawConnect(const std::string& block) {
    // The count byte 5 matches the five characters of "1.108"; a connect body holds one
    // length-prefixed block and no inner one.
    return "|\x05" "1.108" + lengthPrefixed(block, 5);
}

// A well-formed body with its list flag replaced; the flag follows "|", the count byte, a
// one-character version, the call block length, the header and the procedure block length.
std::string withFlag(const std::string& message, char flag) {
    std::string body = bodyOf(message);
    // The sum is 23 and holds for a one-character version with the ten-character header only; with
    // version "1.106" the flag would sit at 27.
    constexpr std::size_t flagAt = 3 + 5 + 10 + 5;
    // One character replaces another, so every length in the body stays right and the flag is the
    // sole mismatch.
    body[flagAt] = flag;
    return body;
}

// Each row breaks one rule and leaves the parts before it intact, so decoding gets as far as the
// check it names. In "0P^00003009" the parameter text has its three bytes, but they announce a
// parameter of nine bytes that is not there. In the row with too few terminators the single "000"
// closes the first list, and reading the second one meets the end. Port 65536 is one above the
// largest TCP port, and port 0 is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Bodies, DecodeBrokenTest,
    ::testing::Values(
        BrokenCase{"Empty", "", "goodbye runs past the end"},
        BrokenCase{"GoodbyeWithTrailingByte", "00005#BYE#x", "neither a version field nor the goodbye"},
        BrokenCase{"GoodbyeOtherText", "00005#BYX#", "neither a version field nor the goodbye"},
        BrokenCase{"VersionPastTheEnd", "|\x09" "1.1", "version runs past the end"},
        BrokenCase{"CallBlockLengthNotDigits", "|\x01" "0" "0004x007KQM;;;;", "call block is not a decimal length"},
        BrokenCase{"CallBlockCut", shortened(callMessage("P", "0", {{'0', "abc"}}), 1), "call block runs past the end"},
        BrokenCase{"WrongHeader", rawCall("0P^00000", "007KQM;;;:"), "neither the call header nor TCPconnect"},
        BrokenCase{"BytesAfterProcedureBlock", "|\x01" "0" + lengthPrefixed("007KQM;;;;" + lengthPrefixed("0P^00000", 5) + "x", 5),
                   "bytes after the procedure block"},
        BrokenCase{"FlagNotADigit", rawCall("xP^00000"), "list flag is \"x\""},
        BrokenCase{"NoCaret", rawCall("0P000000"), "procedure name without \"^\""},
        BrokenCase{"ParamTextShorterThanItsLength", rawCall("0P^00009"), "parameter text runs past the end"},
        BrokenCase{"BytesAfterParamText", rawCall("0P^00000x"), "bytes after the parameter text"},
        BrokenCase{"ParamItemPastParamText", rawCall("0P^00003009"), "parameter runs past the end"},
        BrokenCase{"ParamItemWithoutTypeDigit", rawCall("0P^00003000"), "parameter without a type digit"},
        BrokenCase{"UnknownTypeDigit", rawCall("0P^000040019"), "unknown parameter type 9"},
        BrokenCase{"ListFlagWithoutListParameter", withFlag(callMessage("P", "0", {{'0', "x"}}), '1'), "list flag 1 does not match"},
        BrokenCase{"ListParameterWithFlagZero", withFlag(callMessage("P", "0", {{'2', ".x"}}), '0'), "list flag 0 does not match"},
        BrokenCase{"ListSectionWithoutListParameter", bodyOf(callMessage("P", "0", {{'0', "x"}}, "000")),
                   "list section in a call without list parameters"},
        BrokenCase{"ListSectionMissingTerminator", bodyOf(callMessage("P", "0", {{'2', ".x"}}, "001a001b")), "list subscript runs past the end"},
        BrokenCase{"ListSectionEntryCut", bodyOf(callMessage("P", "0", {{'2', ".x"}}, "001a00")), "list value runs past the end"},
        BrokenCase{"ListSectionTooFewTerminators", bodyOf(callMessage("P", "0", {{'2', ".x"}, {'2', ".x"}}, "001a001b000")),
                   "list subscript runs past the end"},
        BrokenCase{"BytesAfterListSection", bodyOf(callMessage("P", "0", {{'2', ".x"}}, "000000")), "bytes after the list section"},
        BrokenCase{"ConnectWithoutHostName", rawConnect("TCPconnect^127.0.0.1^99^"), "connect block is not"},
        BrokenCase{"ConnectPortZero", rawConnect("TCPconnect^127.0.0.1^0^h^"), "connect port 0 out of range"},
        BrokenCase{"ConnectPortTooLarge", rawConnect("TCPconnect^127.0.0.1^65536^h^"), "connect port 65536 out of range"},
        BrokenCase{"ConnectPortNotANumber", rawConnect("TCPconnect^127.0.0.1^8a^h^"), "connect port \"8a\""},
        BrokenCase{"ConnectWithTrailingBytes", rawConnect("TCPconnect^127.0.0.1^80^h^") + "x", "bytes after the connect block"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeConnect, ReadsAddressPortAndHostName) {
    const std::string message = rawclient::connectMessage("192.0.2.7", 40123, "ws-12.example");
    // The error pointer may be left out when the caller doesn't need the reason.
    const auto decoded = decodeMessage(bodyOf(message));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, DecodedMessage::Kind::Connect);
    EXPECT_EQ(decoded->version, "1.108");
    EXPECT_EQ(decoded->address, "192.0.2.7");
    EXPECT_EQ(decoded->port, 40123);
    EXPECT_EQ(decoded->hostName, "ws-12.example");
}

TEST(DecodeGoodbye, IsRecognised) {
    // The goodbye has no "|" version field; it is the length 00005 followed by the five bytes
    // "#BYE#".
    const auto decoded = decodeMessage("00005#BYE#");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->kind, DecodedMessage::Kind::Goodbye);
}

TEST(DecodeTotal, AcceptsOnlyFiveDigits) {
    EXPECT_EQ(decodeTotal("00054"), std::optional<std::size_t>(54));
    EXPECT_EQ(decodeTotal("99999"), std::optional<std::size_t>(99999));
    EXPECT_FALSE(decodeTotal("0054"));
    // This text and "-0054" do have five characters, so a check of the length alone would let them
    // through; a blank or a sign in place of a digit has to be refused.
    EXPECT_FALSE(decodeTotal("00 54"));
    EXPECT_FALSE(decodeTotal("-0054"));
}

// The client's encoder and the host's decoder must agree on every kind of parameter.
TEST(DecodeClientRequest, MatchesWhatTheClientEncoded) {
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = "ABC";
    // Index 1 stays unset on purpose: the four parameters expected below show that the encoder
    // passes over the gap instead of sending an empty one.
    params[2].ParamType = ptReference;
    params[2].Value = "DUZ";
    params[3].ParamType = ptList;
    params[3].Mult["1"] = "A";
    params[3].Mult["2"] = "";
    params[4].ParamType = ptList;
    const std::string body = BuildRequest("RQ W/L IMPORT API", "", params);
    std::string error;
    // The client's builder returns the text from the five-digit total on, without "{KQM}", so 5
    // characters are cut here and not the 10 of bodyOf.
    const auto decoded = decodeMessage(body.substr(5), &error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->call.procedure, "RQ W/L IMPORT API");
    EXPECT_EQ(decoded->call.version, "0");
    // The empty value of subscript 2 arrives as the single byte 1, and both lists carry ".x" as
    // their value although none was set. The empty version passed above has become "0".
    EXPECT_EQ(describe(decoded->call), (std::vector<std::string>{"L:ABC", "R:DUZ", "M:.x [1]=A [2]=\x01", "M:.x"}));
    // The total counts the bytes after itself, so its own five digits are not part of it.
    EXPECT_EQ(decodeTotal(body.substr(0, 5)), body.size() - 5);
}

TEST(DecodeClientRequest, ClientGoodbyeAndConnectBodies) {
    const auto goodbye = decodeMessage(GoodbyeBody().substr(5));
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->kind, DecodedMessage::Kind::Goodbye);
    // ConnectBody starts with the same five-digit total as the client's requests, so it is cut in
    // the same way.
    const auto connect = decodeMessage(ConnectBody("127.0.0.1", 5555, "vm").substr(5));
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->kind, DecodedMessage::Kind::Connect);
    EXPECT_EQ(connect->port, 5555);
    EXPECT_EQ(connect->hostName, "vm");
}

} // namespace
