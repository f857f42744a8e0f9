/*
 * Checks the text side of the broker protocol byte for byte, with no socket or host involved.
 * Outgoing messages are compared with literals that spell out the nested length fields, so a count
 * that is off by one shows up as a difference in the text. Building a request also writes into its
 * list parameters, and the tests cover both that change and its absence when a request is refused.
 * The remaining tests take reply text apart: into lines, and into a broker error when it starts
 * with byte 24.
 */
#include "Rpcberr.h"
#include "WireProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

const std::string kImport = "RQ W/L IMPORT API";

// Control bytes spelled out, so that a failing comparison shows where the bytes differ.
std::string visible(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from turning negative where char is signed: 0xFF must
        // print as <FF>, not as a sign-extended FFFFFFFF that would overrun the two digits planned
        // for.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A macro rather than a function, so that a failure is reported at the line of the test that
// compares.
#define EXPECT_BYTES(expected, actual) EXPECT_EQ(visible(expected), visible(actual))

TEST(WireEncodingTest, LengthPrefixAndVersionField) {
    // The number is the count of characters in the text, zero-padded to the width, and the text
    // follows it directly; an empty text still sends its zeros.
    EXPECT_EQ("003abc", LengthPrefixed("abc", 3));
    EXPECT_EQ("00000", LengthPrefixed("", 5));
    // The protocol keeps only the last digits of a length too wide for its field.
    EXPECT_EQ("000", LengthPrefixed(std::string(1000, 'x'), 3).substr(0, 3));
    // The version's length travels as one raw byte, not as digits, which is why 255 is the longest
    // version. The literal is split after the escape because "\x010" would be read as the single
    // byte 0x10. An empty version goes out as "0", with length 1.
    EXPECT_BYTES(std::string("|\x01") + "0", VersionField(""));
    EXPECT_BYTES(std::string("|\x05") + "1.108", VersionField("1.108"));
    EXPECT_BYTES(std::string("|\xFF") + std::string(255, 'v'), VersionField(std::string(255, 'v')));
}

class LengthWidthTest : public ::testing::TestWithParam<int> {};

// A width the field cannot have would write past the digits' buffer (above 5) or append a
// length of its own choosing (0 or less).
TEST_P(LengthWidthTest, WidthOutsideOneToFiveIsRefused) {
    try {
        LengthPrefixed("abc", GetParam());
        ADD_FAILURE() << "width " << GetParam() << " was taken";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(10022, error.Code);
        EXPECT_EQ("LengthPrefixed: width " + std::to_string(GetParam()) + " is not 1 to 5", error.Action);
    }
}

// The values lie on both sides of the range: -1 and 0 below it, 6 and 40 above it. The bounds 1
// and 5 themselves are accepted in the next test.
INSTANTIATE_TEST_SUITE_P(Widths, LengthWidthTest, ::testing::Values(-1, 0, 6, 40));

TEST(WireEncodingTest, WidthsOneAndFiveAreTheBounds) {
    EXPECT_EQ("3abc", LengthPrefixed("abc", 1));
    EXPECT_EQ("00003abc", LengthPrefixed("abc", 5));
}

// The counts nest from the inside out. "004" covers the type digit 0 and ABC; "00007" covers that
// whole parameter; "00031" is "0", the 17-character name, "^" and the 12 bytes of parameter text
// with its length; "00046" adds the 10-byte header and the 5 digits of the 31. With 3 bytes of
// version field and 5 more digits that makes 54, and the 5 digits of that count and the 5-byte
// prefix, neither counted in it, bring the message to 64.
TEST(BuildRequestTest, WorkedExampleIsSixtyFourBytes) {
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = "ABC";
    const std::string message = kMessagePrefix + BuildRequest(kImport, "0", params);
    EXPECT_BYTES(std::string("{KQM}00054|\x01") + "0" + "00046007KQM;;;;000310RQ W/L IMPORT API^000070040ABC",
                 message);
    EXPECT_EQ(64u, message.size());
}

// The parameter itself is only the placeholder ".x" with type digit 2; the entries follow after
// the call block as length-prefixed subscript and value pairs. They count towards the outer 72 (3
// + 5 + 45 + 19) but not towards the call block's 45.
TEST(BuildRequestTest, ListParameterCarriesItsEntriesAndIsChanged) {
    TParams params;
    params[0].ParamType = ptList;
    params[0].Value = "ignored";
    params[0].Mult["1"] = "A";
    params[0].Mult["2"] = "";
    EXPECT_BYTES(std::string("00072|\x01") + "0" + "00045007KQM;;;;000301RQ W/L IMPORT API^000060032.x" +
                     "0011001A0012001\x01" + "000",
                 BuildRequest(kImport, "0", params));
    // The caller's parameters are altered by the build: the value given for a list is replaced by
    // ".x", and an empty entry value becomes the byte 1, which is sent with length 001.
    EXPECT_EQ(".x", params[0].Value);
    EXPECT_EQ("\x01", params[0].Mult.value("2"));
    EXPECT_EQ("A", params[0].Mult.value("1"));
}

// Without parameters the parameter text is still announced, as the closing "00000".
TEST(BuildRequestTest, NoParametersIsTheKeepAlive) {
    TParams params;
    EXPECT_BYTES(std::string("00045|\x05") + "1.106" + "00033007KQM;;;;000180KQM IM HERE^00000",
                 BuildRequest(kKeepAliveProcedure, kKeepAliveVersion, params));
}

TEST(BuildRequestTest, UndefinedSlotsAreLeftOutAndTheRestCloseUp) {
    TParams params;
    params[1].ParamType = ptLiteral;
    params[1].Value = "B";
    params[3].ParamType = ptReference;
    params[3].Value = "DUZ";
    params[4]; // read, never set
    const std::string body = BuildRequest("P", "0", params);
    EXPECT_BYTES(std::string("00043|\x01") + "0" + "00035007KQM;;;;000200P^000120020B0041DUZ", body);
    // The count reaches up to the highest slot touched, 4 + 1, although slots 0 and 2 were never
    // used and slot 4 holds nothing to send. It is therefore not the number of parameters in the
    // message.
    EXPECT_EQ(5, params.Count());
}

TEST(BuildRequestTest, EmptyVersionIsSentAsZero) {
    TParams none;
    EXPECT_BYTES(BuildRequest("P", "0", none), BuildRequest("P", "", none));
}

// The lists are sent one after the other behind the call block, in slot order and without naming
// their parameter, so the "000" after each is what separates them. The literal between them stays
// in the call block. The sum is 3 + 5 + 40 + 31 = 79.
TEST(BuildRequestTest, TwoListParametersEachEndTheirEntries) {
    TParams params;
    params[0].ParamType = ptList;
    params[0].Mult["a"] = "x";
    params[1].ParamType = ptLiteral;
    params[1].Value = "L";
    params[2].ParamType = ptList;
    params[2].Mult["b"] = "yy";
    params[2].Mult["c"] = "z";
    const std::string body = BuildRequest("P", "0", params);
    const std::string callBlock = "007KQM;;;;000251P^000170032.x0020L0032.x";
    const std::string listSection = "001a001x000"
                                    "001b002yy001c001z000";
    EXPECT_BYTES(std::string("00079|\x01") + "0" + "00040" + callBlock + listSection, body);
}

// One empty list leaves nothing after the call block: 3 + 5 + 29 = 37. Once a second list is
// present both terminators are sent, even with no entries at all, giving 3 + 5 + 35 + 6 = 49.
TEST(BuildRequestTest, LoneListTerminatorIsNotSent) {
    TParams params;
    params[0].ParamType = ptList;
    EXPECT_BYTES(std::string("00037|\x01") + "0" + "00029007KQM;;;;000141P^000060032.x",
                 BuildRequest("P", "0", params));

    params[1].ParamType = ptList;
    EXPECT_BYTES(std::string("00049|\x01") + "0" + "00035007KQM;;;;000201P^000120032.x0032.x" + "000000",
                 BuildRequest("P", "0", params));
}

// A parameter's three-digit length includes its type digit, so a value may have 998 characters,
// while subscripts and entry values have no such digit and may have 999.
TEST(BuildRequestTest, LongestFittingFieldsAreEncoded) {
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = std::string(998, 'v');
    params[1].ParamType = ptList;
    params[1].Mult[std::string(999, 's')] = std::string(999, 'e');
    const std::string body = BuildRequest("P", "0", params);
    EXPECT_NE(std::string::npos, body.find("9990" + std::string(998, 'v')));
    EXPECT_NE(std::string::npos,
              body.find("999" + std::string(999, 's') + "999" + std::string(999, 'e') + "000"));
}

// A call with a field too long for its length, or with a list entry the host would read as the end
// of the list, is refused before anything is built or changed.
struct OversizeCase {
    // Becomes the end of the test's name, so it must be unique within the suite and made of
    // letters and digits.
    const char* name;
    std::function<void(TParams&)> fill;
    std::string version;
    std::string action;
    // Rows that leave out the last two fields expect the size error; the empty subscript is the
    // one that sets its own.
    int code = 10040;
    std::string codeText = "WSAEMSGSIZE";
};

class OversizeTest : public ::testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeTest, IsRefusedAndNothingChanged) {
    const OversizeCase& c = GetParam();
    TParams params;
    c.fill(params);
    // A list beyond the slots that the rows fill. A build that got as far as changing parameters
    // would turn "keep" into ".x" and the empty entry into byte 1, so both are checked after the
    // refusal. It also adds the 6 bytes "0032.x" to the parameter text.
    params[200].ParamType = ptList;
    params[200].Value = "keep";
    params[200].Mult["e"] = "";
    try {
        BuildRequest(kImport, c.version, params);
        FAIL() << "not refused";
    } catch (const EBrokerError& error) {
        EXPECT_EQ(c.code, error.Code);
        EXPECT_EQ(c.codeText, error.CodeText);
        EXPECT_EQ("BuildRequest: RQ W/L IMPORT API: " + c.action, error.Action);
    }
    EXPECT_EQ("keep", params[200].Value);
    EXPECT_EQ("", params[200].Mult.value("e"));
}

// Fills a slot with a value of the given size, which takes size + 4 bytes in the message: three
// length digits and the type digit. A size of 995 therefore makes 999 bytes.
void literal(TParams& params, int index, std::size_t size) {
    params[index].ParamType = ptLiteral;
    params[index].Value = std::string(size, 'v');
}

INSTANTIATE_TEST_SUITE_P(
    Limits, OversizeTest,
    ::testing::Values(OversizeCase{"Literal", [](TParams& p) { literal(p, 0, 999); }, "0",
                                   "parameter 0 longer than 998 characters"},
                      OversizeCase{"Reference",
                                   [](TParams& p) {
                                       literal(p, 3, 1200);
                                       // References have the same limit as literals, and the error
                                       // names the slot's index, 3, although the slots before it
                                       // are unused.
                                       p[3].ParamType = ptReference;
                                   },
                                   "0", "parameter 3 longer than 998 characters"},
                      OversizeCase{"Subscript",
                                   [](TParams& p) {
                                       p[1].ParamType = ptList;
                                       p[1].Mult[std::string(1000, 's')] = "v";
                                   },
                                   "0", "parameter 1 subscript longer than 999 characters"},
                      OversizeCase{"EntryValue",
                                   [](TParams& p) {
                                       p[0].ParamType = ptList;
                                       p[0].Mult["s"] = std::string(1000, 'e');
                                   },
                                   "0", "parameter 0 entry value longer than 999 characters"},
                      OversizeCase{"EmptySubscript",
                                   [](TParams& p) {
                                       p[2].ParamType = ptList;
                                       p[2].Mult["a"] = "v";
                                       // An empty subscript would be sent with length 000, the
                                       // same digits that end a list, so the entries after it
                                       // would be lost to the host.
                                       p[2].Mult[""] = "w";
                                   },
                                   "0", "parameter 2 has an empty subscript", 10022, "WSAEINVAL"},
                      OversizeCase{"ParameterText",
                                   [](TParams& p) {
                                       // 101 parameters of 999 bytes are 100899, already past five
                                       // digits before anything is wrapped around them.
                                       for (int i = 0; i < 101; ++i)
                                           literal(p, i, 995);
                                   },
                                   "0", "parameter text longer than 99999 characters"},
                      OversizeCase{"ProcedureBlock",
                                   [](TParams& p) {
                                       // The parameter text just fits: 99900 + 84 + 6 = 99990. Its
                                       // 5 length digits and the 19 bytes of "0", name and "^"
                                       // take the block to 100014, so this outer limit is the one
                                       // reported.
                                       for (int i = 0; i < 100; ++i)
                                           literal(p, i, 995);
                                       literal(p, 100, 80);
                                   },
                                   "0", "procedure block longer than 99999 characters"},
                      OversizeCase{"CallBlock",
                                   [](TParams& p) {
                                       // Twenty characters fewer let the procedure block fit at
                                       // 99994; the 10-byte header and another 5 digits then push
                                       // the call block to 100009.
                                       for (int i = 0; i < 100; ++i)
                                           literal(p, i, 995);
                                       literal(p, 100, 60);
                                   },
                                   "0", "call block longer than 99999 characters"},
                      OversizeCase{"Request",
                                   [](TParams& p) {
                                       p[0].ParamType = ptList;
                                       // Entries are not part of the call block, so about 120
                                       // times 998 bytes of them leave the inner counts small and
                                       // exceed only the length of the whole request.
                                       for (int i = 0; i < 120; ++i)
                                           p[0].Mult[std::to_string(i)] = std::string(990, 'e');
                                   },
                                   "0", "request longer than 99999 characters"},
                      OversizeCase{"Version", [](TParams&) {}, std::string(256, '1'),
                                   "version longer than 255 characters"}),
    [](const auto& info) { return std::string(info.param.name); });

// The body is "TCPconnect" and three fields, each ended by "^", including the last: 11 + 10 + 5 +
// 4 = 30. The version field's 7 bytes and 5 digits make 42.
TEST(ConnectMessageTest, CarriesAddressPortAndHostName) {
    EXPECT_BYTES(std::string("00042|\x05") + "1.108" + "00030TCPconnect^127.0.0.1^9300^ws1^",
                 ConnectBody("127.0.0.1", 9300, "ws1"));
}

// Unlike the other messages it has no version field: 00010 counts the inner length and text, and
// 00005 counts "#BYE#".
TEST(GoodbyeMessageTest, IsFifteenFixedBytes) {
    EXPECT_EQ("0001000005#BYE#", GoodbyeBody());
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitReplyTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitReplyTest, GivesTheLines) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(c.lines, SplitReplyLines(c.text));
}

using Lines = std::vector<std::string>;

// CR followed by LF is one break, any other CR or LF is a break by itself, and a break ends a line
// rather than starting one. So "a\n" gives one line and "\r\n" gives one empty line, while an
// empty reply gives none. The zero byte needs the explicit length 3, since a plain literal would
// stop at it.
INSTANTIATE_TEST_SUITE_P(
    Breaks, SplitReplyTest,
    ::testing::Values(SplitCase{"Empty", "", Lines{}}, SplitCase{"OneValue", "1", Lines{"1"}},
                      SplitCase{"CrLf", "a\r\nb\r\nc", Lines{"a", "b", "c"}},
                      SplitCase{"LoneCr", "a\rb", Lines{"a", "b"}},
                      SplitCase{"LoneLf", "a\nb", Lines{"a", "b"}},
                      SplitCase{"TrailingCrLfAddsNoLine", "a\r\nb\r\n", Lines{"a", "b"}},
                      SplitCase{"TrailingLf", "a\n", Lines{"a"}}, SplitCase{"OnlyABreak", "\r\n", Lines{""}},
                      SplitCase{"EmptyLineBetween", "a\r\n\r\nb", Lines{"a", "", "b"}},
                      SplitCase{"LfThenCrIsTwoBreaks", "a\n\rb", Lines{"a", "", "b"}},
                      SplitCase{"LeadingBreak", "\nb", Lines{"", "b"}},
                      SplitCase{"NulByteKept", std::string("a\0b", 3), Lines{std::string("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// The marker byte is dropped and what follows becomes the action, which the message then repeats
// as the function.
TEST(HostErrorTest, ByteTwentyFourFailsWithTheRestAsAction) {
    try {
        CheckHostError("\x18"
                       "X");
        FAIL() << "not raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ("X", error.Action);
        EXPECT_EQ(20002, error.Code);
        EXPECT_EQ("M Error - Use ^YGER", error.CodeText);
        EXPECT_EQ("Error encountered.\r\nFunction was: X\r\nError was: M Error - Use ^YGER", error.Message);
    }
    try {
        // The marker alone is still an error, with an empty action.
        CheckHostError("\x18");
        FAIL() << "not raised";
    } catch (const EBrokerError& error) {
        EXPECT_EQ("", error.Action);
        EXPECT_EQ(20002, error.Code);
    }
}

TEST(HostErrorTest, OtherRepliesPass) {
    EXPECT_NO_THROW(CheckHostError(""));
    EXPECT_NO_THROW(CheckHostError("1^ok"));
    // Byte 24 counts only as the first byte; further in, it is ordinary reply data.
    EXPECT_NO_THROW(CheckHostError("x\x18"));
}

} // namespace
