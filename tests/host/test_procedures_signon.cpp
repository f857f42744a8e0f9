// The sign-on and broker procedures of the simulated host, called directly with HostCall values.
#include "test_simulatedhost_support.h"

#include "MFunStr.h"
#include "test_hostserver_client.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <thread>

namespace hosttest {
namespace {

// ---- "ZNS AV CODE": one row per rule ------------------------------------------------------

struct AvCodeCase {
    const char* name;
    // Either the access and verify code in encrypted form or an application handle; the host has
    // to tell the two apart by the text itself.
    std::string param;
    std::vector<std::string> firstLines; // lines 0 to 3
};

class AvCodeTest : public HostFixture, public ::testing::WithParamInterface<AvCodeCase> {};

TEST_P(AvCodeTest, AnswersLinesZeroToThree) {
    const std::vector<std::string> reply = lines(1, "ZNS AV CODE", {GetParam().param});
    // Guards begin() + 4, which would run past the end of a shorter reply.
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(GetParam().firstLines, std::vector<std::string>(reply.begin(), reply.begin() + 4));
}

// A wrong verify code, an unknown access code and empty codes all get this one text, so the reply
// doesn't tell which part was wrong.
const std::string kInvalid = "Not a valid ACCESS CODE/VERIFY CODE pair.";

// An expired code is answered with user number "0" although both codes are right: the user isn't
// signed on until the change. Codes sent in the clear, and a text that begins and ends with the
// same character, are not taken as encrypted codes and are checked as a handle, which is why their
// message speaks of a handle.
INSTANTIATE_TEST_SUITE_P(
    Rules, AvCodeTest,
    ::testing::Values(
        AvCodeCase{"Accepted", codesParam(kOne.access, kOne.verify), {"201", "0", "0", ""}},
        AvCodeCase{"LetterCaseIgnored", codesParam("one12345", "oneverify1"), {"201", "0", "0", ""}},
        AvCodeCase{"WrongVerifyCode", codesParam(kOne.access, "WRONG1234"), {"0", "0", "0", kInvalid}},
        AvCodeCase{"OtherUsersVerifyCode", codesParam(kOne.access, kMulti.verify), {"0", "0", "0", kInvalid}},
        AvCodeCase{"UnknownAccessCode", codesParam("NOBODY99", kOne.verify), {"0", "0", "0", kInvalid}},
        AvCodeCase{"EmptyCodes", codesParam("", ""), {"0", "0", "0", kInvalid}},
        AvCodeCase{"ExpiredVerifyCode",
                   codesParam(kExpired.access, kExpired.verify),
                   {"0", "0", "1", "Your verify code has expired and must be changed now."}},
        AvCodeCase{"ApplicationHandle", "HANDLE-201", {"201", "0", "0", ""}},
        AvCodeCase{"UnknownHandle", "HANDLE-999", {"0", "0", "0", "Not a valid application handle."}},
        AvCodeCase{"CodesSentInTheClear",
                   kOne.access + std::string(";") + kOne.verify,
                   {"0", "0", "0", "Not a valid application handle."}},
        AvCodeCase{
            "MarkersAlike", "!ONE12345;ONEVERIFY1!", {"0", "0", "0", "Not a valid application handle."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, AcceptedSignOnAnnouncesThePostSignOnMessage) {
    const std::vector<std::string> reply = signOn(1, kOne.access, kOne.verify);
    EXPECT_EQ((std::vector<std::string>{"201", "0", "0", "", "", "2", "Message one", "Message two"}), reply);
}

TEST_F(HostFixture, ThirdFailedAttemptRefusesForGoodUntilTheLockoutHasPassed) {
    const std::string locked =
        "Too many invalid sign-on attempts. This access code is locked; try again later.";
    EXPECT_EQ("0", signOn(1, kOne.access, "WRONG1").at(1));
    EXPECT_EQ("0", signOn(1, kOne.access, "WRONG2").at(1));
    const std::vector<std::string> third = signOn(1, kOne.access, "WRONG3");
    EXPECT_EQ("1", third.at(1));
    EXPECT_EQ(locked, third.at(3));

    // Another connection with the right codes is refused as well: the lock belongs to the access
    // code, not to the connection that caused it.
    const std::vector<std::string> correct = signOn(2, kOne.access, kOne.verify);
    EXPECT_EQ("0", correct.at(0));
    EXPECT_EQ("1", correct.at(1));
    EXPECT_EQ("202", signOn(3, kMulti.access, kMulti.verify).at(0)) << "other access codes stay usable";

    // Moving the fixture's clock is enough to let the lock run out, so the test doesn't wait.
    now += 600;
    EXPECT_EQ("201", signOn(4, kOne.access, kOne.verify).at(0));
}

TEST_F(HostFixture, AcceptedSignOnResetsTheFailedAttempts) {
    signOn(1, kOne.access, "WRONG1");
    signOn(1, kOne.access, "WRONG2");
    // The success between the two pairs of failures is the point: without a reset the count would
    // reach 3 at "WRONG3" and the last sign-on would be refused.
    ASSERT_EQ("201", signOn(1, kOne.access, kOne.verify).at(0));
    signOn(2, kOne.access, "WRONG3");
    signOn(2, kOne.access, "WRONG4");
    EXPECT_EQ("201", signOn(3, kOne.access, kOne.verify).at(0));
}

// An access code that no user has is counted and locked like a real one, so the lock doesn't
// reveal which codes exist.
TEST_F(HostFixture, UnknownAccessCodesAreLockedToo) {
    for (int i = 0; i < 3; ++i)
        signOn(1, "NOBODY99", "X");
    EXPECT_EQ("1", signOn(1, "NOBODY99", "X").at(1));
}

// Wrong codes sent at once for one access code over many connections: each attempt is checked
// and counted in one step, so no more guesses are ever checked than the limit allows.
TEST_F(HostFixture, ConcurrentWrongCodesCheckNoMoreGuessesThanTheLimit) {
    constexpr int kAttempts = 50;
    // All of them from one address, none signed on yet.
    tarvikhost::ServerLimits limits = host->server().limits();
    // The limit on open handshakes per address has to admit all 50 connections, or some would be
    // turned away before they could send a code.
    limits.maxHandshakesPerAddress = kAttempts;
    host->server().setLimits(limits);
    // Port 0 lets the system choose a free port, which the clients then ask the server for.
    ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
    std::vector<rawclient::Socket> sessions;
    for (int i = 0; i < kAttempts; ++i) {
        // All sessions are opened and kept in the vector first, so the time for connecting doesn't
        // spread the attempts out.
        sessions.push_back(rawclient::openSession(host->server().port()));
        ASSERT_TRUE(sessions.back().valid());
    }
    std::vector<std::string> requests;
    // The messages are prepared before the first is sent, which leaves nothing but sending in the
    // next loop and brings the attempts close together.
    for (int i = 0; i < kAttempts; ++i)
        requests.push_back(rawclient::callMessage(
            "ZNS AV CODE", "0", {{'0', codesParam(kOne.access, "WRONG" + std::to_string(i))}}));
    for (int i = 0; i < kAttempts; ++i)
        ASSERT_TRUE(rawclient::sendAll(sessions[std::size_t(i)], requests[std::size_t(i)]));
    // Every session must get a complete reply, also the ones refused without a check. Once all
    // have arrived, the log holds each attempt.
    for (const rawclient::Socket& session : sessions)
        ASSERT_TRUE(rawclient::readReply(session, std::chrono::seconds(20)).complete);

    const std::string text = log.str();
    std::size_t checked = 0;
    // Counts the occurrences of the text; the search goes on one character after the last hit, so
    // it can't find the same one again.
    for (std::size_t at = text.find("codes not accepted"); at != std::string::npos;
         at = text.find("codes not accepted", at + 1))
        ++checked;
    // Of the 50 guesses 3 were compared with the stored code and the other 47 were turned away by
    // the lock. A count above 3 would mean that checking and counting had come apart.
    EXPECT_EQ(3u, checked) << text;
    EXPECT_EQ("0", signOn(100, kOne.access, kOne.verify).at(0)) << "still locked";
}

// Right codes for one access code at once (many processes of one service account): only failed
// attempts count, so none of them is locked out.
TEST_F(HostFixture, ConcurrentRightCodesAllSignOn) {
    constexpr int kSignOns = 16;
    // Sized before the threads start and never resized, so each thread writes its own element and
    // no lock is needed.
    std::vector<std::string> firstLines(kSignOns);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSignOns; ++i)
        threads.emplace_back([this, i, &ready, &firstLines] {
            // A starting gate: each thread reports in and then waits until all 16 are there, so
            // the sign-ons really overlap instead of running one after the other.
            ++ready;
            while (ready.load() < kSignOns)
                std::this_thread::yield();
            // Each thread has a connection number of its own, from 1 to 16, but all use the same
            // access code.
            firstLines[std::size_t(i)] = signOn(std::uint64_t(i + 1), kOne.access, kOne.verify).at(0);
        });
    // Joining comes before the comparison, because only then are all elements written.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<std::string>(kSignOns, "201"), firstLines) << log.str();
}

TEST_F(HostFixture, WrongApplicationHandlesOnOneConnectionAreLimitedLikeWrongCodes) {
    EXPECT_EQ("0", lines(1, "ZNS AV CODE", {"HANDLE-997"}).at(1));
    EXPECT_EQ("0", lines(1, "ZNS AV CODE", {"HANDLE-998"}).at(1));
    // The third wrong handle reaches the limit and is answered with "1", just like the third wrong
    // code.
    EXPECT_EQ("1", lines(1, "ZNS AV CODE", {"HANDLE-999"}).at(1));
    const std::vector<std::string> right = lines(1, "ZNS AV CODE", {"HANDLE-201"});
    EXPECT_EQ("0", right.at(0)) << "no handle is checked any more on this connection";
    EXPECT_EQ("Too many invalid application handles on this connection.", right.at(3));
    // A handle names no access code to lock, so the count belongs to the connection: connection 2
    // is accepted while connection 1 stays refused.
    EXPECT_EQ("201", lines(2, "ZNS AV CODE", {"HANDLE-201"}).at(0)) << "other connections are not limited";
}

// The attempt count guards against guessing: when it cannot be read or stored, nobody signs on.
struct BrokenAttemptsCase {
    const char* name;
    std::vector<const char*> sql; // run on a second connection to the host's database
};

// Each row damages the table of failed attempts in another way while the host is running; the
// sign-on has to be refused in both.
class BrokenAttemptsTest : public HostFixture, public ::testing::WithParamInterface<BrokenAttemptsCase> {
protected:
    // Changes the database through a second connection with its own name, so the one the host uses
    // is not touched. A failed ASSERT leaves only this function, not the test that called it.
    void breakDatabase() {
        const QString name = QStringLiteral("break-attempts");
        {
            // The inner block ends the life of the connection object and the queries before
            // removeDatabase runs; Qt complains that the connection is still in use if one of them
            // remains.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QString::fromStdString(dbPath()));
            ASSERT_TRUE(db.open());
            for (const char* statement : GetParam().sql) {
                QSqlQuery query(db);
                ASSERT_TRUE(query.exec(QString::fromLatin1(statement)))
                    << query.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }
};

TEST_P(BrokenAttemptsTest, SignOnIsRefused) {
    breakDatabase();
    // Four attempts are one more than the limit of three, and each must come back with user number
    // "0".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ("0", signOn(1, kOne.access, "WRONG" + std::to_string(i)).at(0));
    // The right codes are tried on a fresh connection, so the refusal can't come from the wrong
    // attempts of connection 1.
    const std::vector<std::string> reply = signOn(2, kOne.access, kOne.verify);
    EXPECT_EQ("0", reply.at(0));
    EXPECT_EQ("The host cannot check sign-on attempts now; try again later.", reply.at(3));
    // The log has to show the cause, since the user sees only a general text.
    EXPECT_NE(std::string::npos, log.str().find("sign-on refused: attempts cannot be counted"));
}

// Dropping the table makes reading fail. The triggers leave it readable but abort each insert and
// update, so the failure comes only when the new count is written, whichever of the two statements
// does it.
INSTANTIATE_TEST_SUITE_P(
    Lockout, BrokenAttemptsTest,
    ::testing::Values(BrokenAttemptsCase{"CountCannotBeRead", {"DROP TABLE failed_attempts"}},
                      BrokenAttemptsCase{"CountCannotBeStored",
                                         {"CREATE TRIGGER no_insert BEFORE INSERT ON failed_attempts"
                                          " BEGIN SELECT RAISE(ABORT, 'read only'); END",
                                          "CREATE TRIGGER no_update BEFORE UPDATE ON failed_attempts"
                                          " BEGIN SELECT RAISE(ABORT, 'read only'); END"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- "ZNS SIGNON SETUP" ----------------------------------------------------------------------

TEST_F(HostFixture, SignonSetupReportsTheSignOnOfThisConnectionOnly) {
    EXPECT_EQ((std::vector<std::string>{"TESTHOST", "TVOL", "TUCI", "0", "null", "0"}),
              lines(1, "ZNS SIGNON SETUP"));
    signOn(1, kOne.access, kOne.verify);
    EXPECT_EQ("1", lines(1, "ZNS SIGNON SETUP").at(5));
    EXPECT_EQ("0", lines(2, "ZNS SIGNON SETUP").at(5));
    // Closing has to forget the session, so a later connection with the same number starts
    // unsigned.
    host->connectionClosed(1);
    EXPECT_EQ("0", lines(1, "ZNS SIGNON SETUP").at(5));
}

TEST_F(HostFixture, SignonSetupNamesTheListeningPort) {
    ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
    // The port was chosen by the system, so the expected text is taken from the server and not
    // written down here.
    EXPECT_EQ(std::to_string(host->server().port()), lines(1, "ZNS SIGNON SETUP").at(3));
}

// None of these calls is preceded by a sign-on; a client may use them right after connecting.
TEST_F(HostFixture, IntroTextBrokerInfoAndKeepAlive) {
    EXPECT_EQ((std::vector<std::string>{"Test host", "Help: https://example.org/help"}),
              lines(1, "ZNS INTRO MSG"));
    EXPECT_EQ((std::vector<std::string>{"120"}), lines(1, "KQM GET BROKER INFO"));
    EXPECT_EQ((std::vector<std::string>{"1"}), lines(1, "KQM IM HERE"));
}

// ---- user details and divisions -------------------------------------------------------------

TEST_F(HostFixture, UserInfoIsTheSeedUsersEightLines) {
    signOn(1, kOne.access, kOne.verify);
    EXPECT_EQ((std::vector<std::string>{"201", "ONE,USER", "U1", "600^HOME", "i4", "i5", "i6", "i7"}),
              lines(1, "ZNS GET USER INFO"));
}

TEST_F(HostFixture, DivisionsListTheDefaultAndAcceptOnlyTheUsersOwn) {
    signOn(1, kMulti.access, kMulti.verify);
    // After the count each line is "^name^number^default", where 1 marks the default. Lines with
    // user details use the other order, number before name.
    EXPECT_EQ((std::vector<std::string>{"3", "^HOME^600^0", "^NORTH^600A^1", "^SOUTH^10^0"}),
              lines(1, "ZNS DIVISION GET"));
    EXPECT_EQ((std::vector<std::string>{"0"}), lines(1, "ZNS DIVISION SET", {"999"}));
    // Only the bare number is accepted; "600^HOME", the form the user details show, is refused
    // although division 600 is the user's own.
    EXPECT_EQ((std::vector<std::string>{"0"}), lines(1, "ZNS DIVISION SET", {"600^HOME"}));
    EXPECT_EQ("600^HOME", lines(1, "ZNS GET USER INFO").at(3));
    EXPECT_EQ((std::vector<std::string>{"1"}), lines(1, "ZNS DIVISION SET", {"600A"}));
    // The accepted choice shows up in the user details, with the name looked up from the number.
    EXPECT_EQ("600A^NORTH", lines(1, "ZNS GET USER INFO").at(3));
}

TEST_F(HostFixture, UserWithoutDivisionsGetsACountOfZero) {
    signOn(1, kOne.access, kOne.verify);
    EXPECT_EQ((std::vector<std::string>{"0"}), lines(1, "ZNS DIVISION GET"));
    // Even 600, the division in this user's details, is refused, because only the user's list of
    // divisions decides.
    EXPECT_EQ((std::vector<std::string>{"0"}), lines(1, "ZNS DIVISION SET", {"600"}));
}

// ---- "KQM CREATE CONTEXT" --------------------------------------------------------------------

struct ContextCase {
    const char* name;
    const TestUser* user; // nullptr: not signed on
    std::string context;
    // The reply text, "1" for opened and "0" for not opened.
    std::string expected;
};

class CreateContextTest : public HostFixture, public ::testing::WithParamInterface<ContextCase> {};

TEST_P(CreateContextTest, OpensOnlyWhatTheSeedAllows) {
    if (GetParam().user) {
        ASSERT_NE("", signOn(1, GetParam().user->access, GetParam().user->verify).at(0));
    }
    const HostReply reply = call(1, "KQM CREATE CONTEXT", {Encrypt(GetParam().context)});
    // A context that isn't opened is an ordinary reply of "0" and not a refusal of the call, so
    // the refusal must be empty in every row.
    EXPECT_EQ("", reply.refusal);
    EXPECT_EQ(GetParam().expected, reply.text);
}

// The name is encrypted even when it is empty. Being signed on isn't enough: the user must have
// the context in the seed, and a user whose verify code has expired gets none until it is changed.
INSTANTIATE_TEST_SUITE_P(Rules, CreateContextTest,
                         ::testing::Values(ContextCase{"Allowed", &kOne, kContext, "1"},
                                           ContextCase{"EmptyNameDuringConnect", &kOne, "", "0"},
                                           ContextCase{"EmptyNameBeforeSignOn", nullptr, "", "0"},
                                           ContextCase{"BeforeSignOn", nullptr, kContext, "0"},
                                           ContextCase{"NotAllowedForTheUser", &kNoContext, kContext, "0"},
                                           ContextCase{"UnknownContext", &kOne, "NO SUCH CONTEXT", "0"},
                                           ContextCase{"WhileVerifyCodeMustChange", &kExpired, kContext,
                                                       "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, ContextNameInTheClearIsNotOpened) {
    signOn(1, kOne.access, kOne.verify);
    // The same user and context are accepted in the first row above; the missing encryption is the
    // only difference.
    EXPECT_EQ("0", call(1, "KQM CREATE CONTEXT", {kContext}).text);
}

// ---- the access rule: refused in the first packet --------------------------------------------

enum class Stage { NotSignedOn, MustChangeVerify, SignedOn, SignedOnOtherContext };

struct AccessCase {
    const char* name;
    Stage stage;
    std::string procedure;
    std::string refusal;
};

// Each row brings connection 1 to one stage and then makes a single call, so the refusal can
// depend on nothing but stage and procedure.
class AccessTest : public HostFixture, public ::testing::WithParamInterface<AccessCase> {
protected:
    // Leaves connection 1 in the given stage. It returns nothing, which the ASSERT inside
    // requires.
    void reach(Stage stage) {
        switch (stage) {
        case Stage::NotSignedOn:
            break;
        case Stage::MustChangeVerify:
            signOn(1, kExpired.access, kExpired.verify);
            break;
        case Stage::SignedOn:
            signOn(1, kOne.access, kOne.verify);
            break;
        case Stage::SignedOnOtherContext:
            signOn(1, kOne.access, kOne.verify);
            // A context can be opened only after the sign-on, so the order of the two calls
            // matters.
            ASSERT_EQ("1", call(1, "KQM CREATE CONTEXT", {Encrypt("OTHER CONTEXT")}).text);
            break;
        }
    }
};

TEST_P(AccessTest, RefusesInTheFirstPacket) {
    reach(GetParam().stage);
    // Every procedure gets a complete import record. If an import wrongly got through, it would
    // store an entry and the last check would see it.
    const HostReply reply = call(1, GetParam().procedure, {"ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^"});
    EXPECT_EQ(GetParam().refusal, reply.refusal);
    // A refused call must carry no reply text besides its refusal.
    EXPECT_EQ("", reply.text);
    EXPECT_TRUE(host->store().waitListEntries().empty());
}

// This and the next text are used again by later tests, so they stand here once.
const std::string kNotSignedOn = "You are not signed on.";
const std::string kNoContext = "Application context has not been created!";

// The rules build on each other: the user details and divisions need a sign-on, the lookups and
// the import need an open context as well, and that context has to allow the procedure. An expired
// verify code gets its own text, which tells the user what to do rather than just that no one is
// signed on.
INSTANTIATE_TEST_SUITE_P(
    Rules, AccessTest,
    ::testing::Values(
        AccessCase{"ImportBeforeSignOn", Stage::NotSignedOn, kImport, kNotSignedOn},
        AccessCase{"LookupBeforeSignOn", Stage::NotSignedOn, "RQ W/L RETRIVE INSTITUTION(#4)", kNotSignedOn},
        AccessCase{"ImportBeforeContext", Stage::SignedOn, kImport, kNoContext},
        AccessCase{"LookupBeforeContext", Stage::SignedOn, "RQ W/L RETRIVE CLINIC(#409.32)", kNoContext},
        AccessCase{"ImportWhileVerifyCodeMustChange", Stage::MustChangeVerify, kImport,
                   "Your verify code has expired and must be changed first."},
        AccessCase{"ImportInAContextThatDoesNotAllowIt", Stage::SignedOnOtherContext, kImport,
                   "Remote procedure 'RQ W/L IMPORT API' is not allowed in context 'OTHER CONTEXT'."},
        AccessCase{"UserInfoBeforeSignOn", Stage::NotSignedOn, "ZNS GET USER INFO", kNotSignedOn},
        AccessCase{"DivisionGetBeforeSignOn", Stage::NotSignedOn, "ZNS DIVISION GET", kNotSignedOn},
        AccessCase{"DivisionSetWhileVerifyCodeMustChange", Stage::MustChangeVerify, "ZNS DIVISION SET",
                   "Your verify code has expired and must be changed first."},
        AccessCase{"VerifyChangeBeforeSignOn", Stage::NotSignedOn, "ZNS CVC", kNotSignedOn},
        AccessCase{"UnknownProcedure", Stage::SignedOn, "ZZ NO SUCH RPC",
                   "Remote Procedure 'ZZ NO SUCH RPC' doesn't exist on the server."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, ContextBelongsToItsConnection) {
    signOnWithContext(1);
    ASSERT_EQ("", call(1, "RQ W/L RETRIVE INSTITUTION(#4)").refusal);
    signOn(2, kOne.access, kOne.verify);
    // Connection 2 is signed on as the same user who has a context on connection 1, and still has
    // none of its own.
    EXPECT_EQ(kNoContext, call(2, "RQ W/L RETRIVE INSTITUTION(#4)").refusal);
    host->connectionClosed(1);
    // Closing removes the sign-on along with the context, so the refusal is the one for a
    // connection that never signed on.
    EXPECT_EQ(kNotSignedOn, call(1, "RQ W/L RETRIVE INSTITUTION(#4)").refusal);
}

// ---- "ZNS CVC" ---------------------------------------------------------------------------

struct CvcCase {
    const char* name;
    std::string param;
    std::vector<std::string> expected;
};

class CvcTest : public HostFixture, public ::testing::WithParamInterface<CvcCase> {};

TEST_P(CvcTest, ChecksTheOldCodeAndTheRulesForTheNewOne) {
    signOn(1, kOne.access, kOne.verify);
    EXPECT_EQ(GetParam().expected, lines(1, "ZNS CVC", {GetParam().param}));
    // After an accepted change the old code no longer works, so this check is for refused rows
    // only. It signs on over another connection, to show what is stored and not what connection 1
    // remembers.
    if (GetParam().expected.at(0) != "0") {
        EXPECT_EQ("201", signOn(2, kOne.access, kOne.verify).at(0)) << "a refused change keeps the old code";
    }
}

std::vector<std::string> cvcRefusal(const std::string& reason) {
    return {"1", reason};
}

// Each code breaks just one rule, so the reason is unambiguous: "AB12" has 4 characters, the long
// one 21, one above the limit, and "ABCD;1234" has a fitting length, letters and digits, so only
// the semicolon is wrong. Lower case is accepted for the old and the new code, and "newcode99"
// matches its confirmation "NEWCODE99". The current code given as the new one gets its own text
// and not the one about codes used before.
INSTANTIATE_TEST_SUITE_P(
    Rules, CvcTest,
    ::testing::Values(
        CvcCase{"Changed", cvcParam(kOne.verify, "NEWCODE99", "NEWCODE99"), {"0"}},
        CvcCase{"ChangedLowerCaseSent", cvcParam("oneverify1", "newcode99", "NEWCODE99"), {"0"}},
        CvcCase{"WrongOldCode", cvcParam("WRONG1234", "NEWCODE99", "NEWCODE99"),
                cvcRefusal("The current verify code is not correct.")},
        CvcCase{"ConfirmationDiffers", cvcParam(kOne.verify, "NEWCODE99", "NEWCODE98"),
                cvcRefusal("The new verify code and its confirmation do not match.")},
        CvcCase{"SameAsCurrent", cvcParam(kOne.verify, kOne.verify, kOne.verify),
                cvcRefusal("The new verify code must differ from the current one.")},
        CvcCase{"TooShort", cvcParam(kOne.verify, "AB12", "AB12"),
                cvcRefusal("The new verify code must be 8 to 20 characters long.")},
        CvcCase{"TooLong", cvcParam(kOne.verify, "ABCDEFGHIJ1234567890X", "ABCDEFGHIJ1234567890X"),
                cvcRefusal("The new verify code must be 8 to 20 characters long.")},
        CvcCase{"NoDigit", cvcParam(kOne.verify, "ABCDEFGHI", "ABCDEFGHI"),
                cvcRefusal("The new verify code must hold at least one letter and one digit.")},
        CvcCase{"NoLetter", cvcParam(kOne.verify, "123456789", "123456789"),
                cvcRefusal("The new verify code must hold at least one letter and one digit.")},
        CvcCase{
            "Semicolon", cvcParam(kOne.verify, "ABCD;1234", "ABCD;1234"),
            cvcRefusal("The new verify code may hold printable characters other than \";\" and \"^\" only.")},
        CvcCase{"EqualsTheAccessCode", cvcParam(kOne.verify, kOne.access, kOne.access),
                cvcRefusal("The new verify code must differ from the access code.")},
        CvcCase{"CodesInTheClear", std::string(kOne.verify) + "^NEWCODE99^NEWCODE99",
                cvcRefusal("The verify codes must be sent encrypted.")},
        CvcCase{"TwoCodesOnly", Encrypt(kOne.verify) + "^" + Encrypt("NEWCODE99"),
                cvcRefusal("The old, new and confirmed verify codes are expected.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFixture, ChangedVerifyCodeReplacesTheOldOneAndNoPreviousCodeComesBack) {
    signOn(1, kOne.access, kOne.verify);
    ASSERT_EQ((std::vector<std::string>{"0"}),
              lines(1, "ZNS CVC", {cvcParam(kOne.verify, "SECOND22", "SECOND22")}));
    // The old code has to stop working at once, on other connections too.
    EXPECT_EQ("0", signOn(2, kOne.access, kOne.verify).at(0));
    ASSERT_EQ("201", signOn(3, kOne.access, "SECOND22").at(0));
    // The second change builds up a history of two earlier codes, so the checks below cover more
    // than the most recent one.
    ASSERT_EQ((std::vector<std::string>{"0"}),
              lines(3, "ZNS CVC", {cvcParam("SECOND22", "THIRD333", "THIRD333")}));

    const std::string used = "This verify code has been used before; choose another one.";
    EXPECT_EQ(cvcRefusal(used), lines(3, "ZNS CVC", {cvcParam("THIRD333", "SECOND22", "SECOND22")}));
    // The refused change before this one left THIRD333 in force, so it is still right as the
    // current code here.
    EXPECT_EQ(cvcRefusal(used), lines(3, "ZNS CVC", {cvcParam("THIRD333", kOne.verify, kOne.verify)}));
}

TEST_F(HostFixture, ExpiredVerifyCodeMustBeChangedBeforeTheSessionIsSignedOn) {
    ASSERT_EQ("1", signOn(1, kExpired.access, kExpired.verify).at(2));
    // The codes were right, but the session doesn't count as signed on until the change is made.
    EXPECT_EQ("0", lines(1, "ZNS SIGNON SETUP").at(5));
    EXPECT_NE("", call(1, "ZNS GET USER INFO").refusal);
    // The help text on the rules has to be available at this stage, as the user needs it to choose
    // a new code.
    EXPECT_NE("", lines(1, "ZNS AV HELP").at(0));

    ASSERT_EQ((std::vector<std::string>{"0"}),
              lines(1, "ZNS CVC", {cvcParam(kExpired.verify, "RENEWED77", "RENEWED77")}));
    // The successful change completes the pending sign-on by itself; no second sign-on is sent on
    // this connection.
    EXPECT_EQ("1", lines(1, "ZNS SIGNON SETUP").at(5));
    EXPECT_EQ("203", lines(1, "ZNS GET USER INFO").at(0));
    EXPECT_EQ("1", call(1, "KQM CREATE CONTEXT", {Encrypt(kContext)}).text);

    const std::vector<std::string> again = signOn(2, kExpired.access, "RENEWED77");
    EXPECT_EQ("203", again.at(0));
    // The new code isn't marked as expired, so the next sign-on goes straight through.
    EXPECT_EQ("0", again.at(2));
}

TEST_F(HostFixture, HelpTextStatesTheRules) {
    EXPECT_EQ((std::vector<std::string>{
                  "A verify code is 8 to 20 characters long and holds at least one letter and "
                  "one digit; \";\" and \"^\" are not allowed. The new code must differ from "
                  "your access code and from your previous verify codes."}),
              lines(1, "ZNS AV HELP"));
}

// ---- the request log -------------------------------------------------------------------------

TEST_F(HostFixture, LogNamesProceduresAndOutcomesButNoCode) {
    // Kept in a variable so that the searches below look for exactly the bytes that were sent.
    const std::string encrypted = codesParam(kOne.access, kOne.verify);
    call(1, "ZNS AV CODE", {codesParam(kOne.access, "WRONGCODE7")});
    call(1, "ZNS AV CODE", {encrypted});
    const std::string cvc = cvcParam(kOne.verify, "FRESHCODE5", "FRESHCODE5");
    call(1, "ZNS CVC", {cvc});
    call(1, "ZNS AV CODE", {"HANDLE-201"});
    // No context has been opened on this connection, so this call puts a refusal into the log.
    call(1, kImport, {"x"});

    const std::string text = log.str();
    // The log gives only the length of a parameter, which is enough to trace a call without
    // showing its content.
    EXPECT_NE(std::string::npos, text.find("\"ZNS AV CODE\" params " + std::to_string(encrypted.size())));
    EXPECT_NE(std::string::npos,
              text.find("\"ZNS CVC\" params " + std::to_string(cvc.size()) + " -> accepted"));
    EXPECT_NE(std::string::npos, text.find("-> refused: " + kNoContext));
    EXPECT_NE(std::string::npos, text.find("user 201 signed on"));
    // Looks for the codes in the clear, for the handle and for the encrypted forms. The encrypted
    // text is also tried without its first and last character, in case only the middle was
    // written.
    for (const std::string& secret :
         {std::string(kOne.access), std::string(kOne.verify), std::string("WRONGCODE7"),
          std::string("FRESHCODE5"), std::string("HANDLE-201"), encrypted,
          encrypted.substr(1, encrypted.size() - 2), Piece(cvc, "^", 2)})
        EXPECT_EQ(std::string::npos, text.find(secret)) << "the log shows " << secret;
}

// Texts from a client cannot forge log lines: control bytes (C1 too) and the backslash come out
// escaped, and so does a quote inside a quoted field.
struct LogInjectionCase {
    const char* name;
    std::string procedure;
    std::vector<std::string> literals;
    std::string escaped; // what the log must show
    std::size_t lines;   // the log lines the call writes
};

class LogInjectionTest : public HostFixture, public ::testing::WithParamInterface<LogInjectionCase> {};

TEST_P(LogInjectionTest, ControlsAreEscapedSoNoLineIsForged) {
    signOnWithContext(1);
    // Remembers where the log stands after sign-on and context, so that only the lines of the
    // tested call are counted.
    const std::size_t before = log.str().size();
    call(1, GetParam().procedure, GetParam().literals);
    const std::string text = log.str().substr(before);
    EXPECT_NE(std::string::npos, text.find(GetParam().escaped)) << text;
    // A line break that got through would add a line and make the count too high.
    EXPECT_EQ(GetParam().lines, std::size_t(std::count(text.begin(), text.end(), '\n'))) << text;
    EXPECT_EQ(std::string::npos, text.find('\r')) << text;
    // The cast matters where char is signed: 0x85 would then be negative and never reach 0x80. The
    // range ends before 0xA0.
    const auto isC1 = [](char c) {
        return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0;
    };
    EXPECT_EQ(text.end(), std::find_if(text.begin(), text.end(), isC1)) << text;
}

// A call writes one line, and the context and import rows a second one with their own outcome. The
// backslash row sends a real backslash followed by "x0A"; it comes out doubled, so it can't be
// confused with an escaped line feed. The quote rows try to end the quoted field early, and the
// escaped quote keeps the rest inside it. The literals with \x85 and \x9B are split because a hex
// escape would otherwise take in the following "B" or "2".
INSTANTIATE_TEST_SUITE_P(Log, LogInjectionTest,
                         ::testing::Values(
                             LogInjectionCase{
                                 "ProcedureName",
                                 "NOPE\r\n2026-01-01T00:00:00.000Z conn 1 user 10001 signed on",
                                 {},
                                 "\"NOPE\\x0D\\x0A2026-01-01T00:00:00.000Z conn 1 user 10001 signed on\"",
                                 1},
                             LogInjectionCase{"ContextName",
                                              "KQM CREATE CONTEXT",
                                              {Encrypt("X\nconn 1 user 10001 signed on")},
                                              "context \"X\\x0Aconn 1 user 10001 signed on\" not allowed",
                                              2},
                             LogInjectionCase{"PatientName",
                                              kImport,
                                              {"NO\rBODY\x1b[2J^^HOME HOSPITAL^1^^RED TEAM^^^^^"},
                                              "NO\\x0DBODY\\x1B[2J",
                                              2},
                             LogInjectionCase{"Backslash", "A\\x0AB", {}, "\"A\\\\x0AB\"", 1},
                             // 0x9B starts a control sequence on a terminal that reads C1 bytes.
                             LogInjectionCase{"C1InProcedureName",
                                              "A\x85"
                                              "B\x9B"
                                              "2J",
                                              {},
                                              "\"A\\x85B\\x9B2J\"",
                                              1},
                             LogInjectionCase{"QuoteInProcedureName",
                                              "X\" params none -> accepted, 1 lines",
                                              {},
                                              "\"X\\\" params none -> accepted, 1 lines\" params none -> refused",
                                              1},
                             LogInjectionCase{"QuoteInContextName",
                                              "KQM CREATE CONTEXT",
                                              {Encrypt("X\" opened for user 10001")},
                                              "context \"X\\\" opened for user 10001\" not allowed",
                                              2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace hosttest
