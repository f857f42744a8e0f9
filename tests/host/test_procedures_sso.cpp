// The host's side of single sign-on: the set-up asking for it, tokens refused for every reason
// with nothing signed on, the mapping made for the user who signed on with codes, the proxy's
// signed question, and no token in the log.
#include "SsoToken.h"
#include "test_simulatedhost_support.h"

namespace hosttest {
namespace {

// The host and the token helpers share this key, so a token made here passes the signature check
// unless a test signs with another key on purpose.
const QByteArray kKey = "0123456789abcdef0123456789abcdef-test-key";
constexpr std::uint64_t kConn = 7;

// Starts each test with a listening host that has single sign-on enabled and nobody signed on.
// Sign-on state belongs to a connection number, so the helpers prepare mappings on one connection
// while the test observes another.
class SsoHostTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host->enableSingleSignOn(kKey);
        // Port 0 lets the system pick a free port. Tokens name the host's port, so they can be
        // built only after this call.
        ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
    }

    // Reads the current port and the fixture's clock at the time of the call, and takes a new
    // nonce, so two calls with the same arguments still give different tokens.
    sso::TokenClaims claims(sso::TokenKind kind, const std::string& account = "alice") const {
        return sso::TokenClaims{kind, account, "127.0.0.1", host->server().port(), now, sso::newNonce()};
    }
    std::string token(sso::TokenKind kind, const std::string& account = "alice") const {
        return sso::issueToken(kKey, claims(kind, account));
    }
    // Maps account to user kOne the way the client does after a typed sign-on.
    void mapToOne(const std::string& account, std::uint64_t connection = 90) {
        // The mapping attaches the account to whoever is signed on to this connection, so signing
        // on with codes comes first. Using 90 by default leaves kConn signed off.
        ASSERT_EQ(kOne.number, signOn(connection, kOne.access, kOne.verify).at(0));
        ASSERT_EQ("1", lines(connection, "ZNES TOKEN", {token(sso::TokenKind::Mapping, account)}).at(0));
    }
    // Gives the user number, or "0" when nobody is signed on to the connection.
    std::string signedOnUser(std::uint64_t connection) {
        return lines(connection, "ZNES GET SIGNON DETAILS").at(0);
    }
};

TEST_F(SsoHostTest, SetUpAsksForSingleSignOnThroughTheSeedsProxiesUntilSignedOn) {
    const std::vector<std::string> setup = lines(kConn, "ZNS SIGNON SETUP");
    ASSERT_EQ(8u, setup.size());
    EXPECT_EQ("TESTHOST", setup[0]);
    EXPECT_EQ("-1", setup[5]);
    EXPECT_EQ("PROXY-A", setup[6]);
    EXPECT_EQ("PROXY-B", setup[7]);

    signOn(kConn, kOne.access, kOne.verify);
    EXPECT_EQ("1", lines(kConn, "ZNS SIGNON SETUP").at(5));
}

TEST_F(SsoHostTest, MappedAccountSignsOnWithItsToken) {
    mapToOne("alice");
    const std::vector<std::string> reply = lines(kConn, "ZNES SIGNON SETUP", {token(sso::TokenKind::SignOn)});
    ASSERT_GE(reply.size(), 3u);
    EXPECT_EQ(kOne.number, reply[2]);
    EXPECT_EQ(kOne.number, signedOnUser(kConn));
    EXPECT_EQ(kOne.number, lines(kConn, "ZNS GET USER INFO").at(0));
}

TEST_F(SsoHostTest, DetailsBeforeSignOnGiveAReasonInLine3) {
    const std::vector<std::string> reply = lines(kConn, "ZNES GET SIGNON DETAILS");
    EXPECT_EQ("0", reply.at(0));
    EXPECT_EQ("Not signed on", reply.at(3));
}

// Names the defect instead of holding a ready token, because a token needs the port and clock of
// the running fixture.
enum class Fault {
    Forged,
    Altered,
    Garbage,
    Expired,
    Replayed,
    OtherPort,
    OtherAddress,
    WrongKind,
    Unmapped
};

struct RefusedToken {
    const char* name;
    Fault fault;
    const char* reason;
};

// Changes the third character after the first dot: in "v1.abcd" the dot is at 2, so index 5, the
// "c", becomes "A". An "A" becomes "B", so the text always differs. The token must have at least
// three characters after that dot.
std::string withPayloadByteChanged(std::string token) {
    const std::size_t at = token.find('.') + 3;
    token[at] = token[at] == 'A' ? 'B' : 'A';
    return token;
}

class SsoRefusedTokenTest : public SsoHostTest, public ::testing::WithParamInterface<RefusedToken> {
protected:
    // Starts from claims that would be accepted and, except for Garbage, spoils one thing, so the
    // refusal reason points to a single check. Expired also moves the clock, and Replayed signs on
    // another connection.
    std::string badToken(Fault fault) {
        sso::TokenClaims c = claims(sso::TokenKind::SignOn);
        const std::string valid = sso::issueToken(kKey, c);
        switch (fault) {
        case Fault::Forged:
            return sso::issueToken("another-key-another-key-another-key!", c);
        case Fault::Altered:
            return withPayloadByteChanged(valid);
        case Fault::Garbage:
            return "not a token";
        case Fault::Expired:
            // The token was issued before the clock moves, so it is now one second past its
            // lifetime.
            now += sso::kTokenLifetimeSeconds + 1;
            return valid;
        case Fault::Replayed:
            // The first use must succeed, which relies on alice being mapped already. It runs on
            // connection 55 so that kConn stays signed off.
            EXPECT_EQ("", call(55, "ZNES SIGNON SETUP", {valid}).refusal);
            return valid;
        case Fault::OtherPort:
            // Signing again after the change keeps the signature valid, so the refusal comes from
            // the port and not from tampering.
            c.hostPort += 1;
            return sso::issueToken(kKey, c);
        case Fault::OtherAddress:
            c.hostAddress = "192.0.2.1";
            return sso::issueToken(kKey, c);
        case Fault::WrongKind:
            return token(sso::TokenKind::Mapping);
        case Fault::Unmapped:
            return token(sso::TokenKind::SignOn, "bob");
        }
        return valid;
    }
};

TEST_P(SsoRefusedTokenTest, IsRefusedWithItsReasonAndSignsNobodyOn) {
    // Mapping alice first leaves the token's own defect as the only cause of refusal; only the bob
    // case lacks a mapping.
    mapToOne("alice");
    const HostReply reply = call(kConn, "ZNES SIGNON SETUP", {badToken(GetParam().fault)});
    EXPECT_EQ(std::string("Single sign-on refused: ") + GetParam().reason + ".", reply.refusal);
    EXPECT_EQ("0", signedOnUser(kConn));
    EXPECT_NE("", call(kConn, "ZNS GET USER INFO").refusal);
}

// Reasons are written without the final full stop, which the test adds. Names become part of the
// test names, so they must be unique and use only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SsoRefusedTokenTest,
    ::testing::Values(
        RefusedToken{"Forged", Fault::Forged, "the token's signature is not valid"},
        RefusedToken{"Altered", Fault::Altered, "the token's signature is not valid"},
        RefusedToken{"Garbage", Fault::Garbage, "the token is malformed"},
        RefusedToken{"Expired", Fault::Expired, "the token has expired"},
        RefusedToken{"Replayed", Fault::Replayed, "the token has been used before"},
        RefusedToken{"OtherPort", Fault::OtherPort, "the token was issued for another host"},
        RefusedToken{"OtherAddress", Fault::OtherAddress, "the token was issued for another host"},
        RefusedToken{"MappingTokenForSignOn", Fault::WrongKind, "the token is not meant for this step"},
        RefusedToken{"UnmappedAccount", Fault::Unmapped, "the account is not mapped to a user"}),
    [](const ::testing::TestParamInfo<RefusedToken>& info) { return std::string(info.param.name); });

TEST_F(SsoHostTest, MappingNeedsASignedOnUserAndAValidMappingToken) {
    EXPECT_NE("", call(kConn, "ZNES TOKEN", {token(sso::TokenKind::Mapping)}).refusal);
    signOn(kConn, kOne.access, kOne.verify);
    // With a user signed on, a bad token gives an ordinary reply of "0" and a reason, whereas the
    // call without a user above is refused outright.
    const std::vector<std::string> refused = lines(kConn, "ZNES TOKEN", {token(sso::TokenKind::SignOn)});
    EXPECT_EQ("0", refused.at(0));
    EXPECT_EQ("The mapping was refused: the token is not meant for this step.", refused.at(1));
    EXPECT_EQ("1", lines(kConn, "ZNES TOKEN", {token(sso::TokenKind::Mapping)}).at(0));
}

TEST_F(SsoHostTest, MappingSurvivesARestart) {
    mapToOne("alice");
    restart();
    // Single sign-on and listening are set up again for the restarted host. The token below is
    // issued afterwards, so it carries the new port.
    host->enableSingleSignOn(kKey);
    ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
    EXPECT_EQ(kOne.number, lines(kConn, "ZNES SIGNON SETUP", {token(sso::TokenKind::SignOn)}).at(2));
}

TEST_F(SsoHostTest, ProxyMappingAnswersOnlyASignedRequest) {
    const std::string procedure = kProxyMappingProcedure;
    // A validly signed question about an unmapped account is answered "0", not refused; the same
    // question gives "1" once alice is mapped.
    EXPECT_EQ("0", call(kConn, procedure, {token(sso::TokenKind::Lookup)}).text);
    mapToOne("alice");
    EXPECT_EQ("1", call(kConn, procedure, {token(sso::TokenKind::Lookup)}).text);
    EXPECT_EQ("Request refused: the token is not meant for this step.",
              call(kConn, procedure, {token(sso::TokenKind::SignOn)}).refusal);
    const std::string forged =
        sso::issueToken("x-key-x-key-x-key-x-key-x-key-x-key", claims(sso::TokenKind::Lookup));
    EXPECT_EQ("Request refused: the token's signature is not valid.",
              call(kConn, procedure, {forged}).refusal);
}

TEST_F(SsoHostTest, NoTokenReachesTheLog) {
    std::vector<std::string> tokens;
    // The order fixes the indexes used below: 0 is Lookup, 1 is Mapping and 2 is SignOn.
    for (sso::TokenKind kind : {sso::TokenKind::Lookup, sso::TokenKind::Mapping, sso::TokenKind::SignOn})
        tokens.push_back(token(kind));
    call(kConn, kProxyMappingProcedure, {tokens[0]});
    signOn(kConn, kOne.access, kOne.verify);
    // Maps alice, so the next call can sign on and spend its token, and the one after it is a true
    // replay.
    call(kConn, "ZNES TOKEN", {tokens[1]});
    call(kConn + 1, "ZNES SIGNON SETUP", {tokens[2]});
    call(kConn + 1, "ZNES SIGNON SETUP", {tokens[2]}); // refused as a replay: logged with its reason
    const std::string text = log.str();
    // Proves that the refusal was logged, so the absence checks below are not passing on an empty
    // log.
    EXPECT_NE(std::string::npos, text.find("token refused: the token has been used before"));
    for (const std::string& t : tokens) {
        EXPECT_EQ(std::string::npos, text.find(t));
        // Looks for the part after the last dot by itself, which catches a log line that holds
        // only a piece of the token.
        EXPECT_EQ(std::string::npos, text.find(t.substr(t.rfind('.') + 1))) << "signature logged";
    }
}

} // namespace
} // namespace hosttest
