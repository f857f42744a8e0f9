// The wait-list lookups and "RQ W/L IMPORT API", called directly with HostCall values.
#include "test_simulatedhost_support.h"

#include "MFunStr.h"

namespace hosttest {
namespace {

// The lookups and the import are refused until a connection has signed on and opened its context,
// so connection 1 does both before each test.
class ImportFixture : public HostFixture {
protected:
    void SetUp() override {
        // The sign-on that follows uses the fixture's host, so the base class has to set up first.
        HostFixture::SetUp();
        signOnWithContext(1);
    }
};

// ---- lookups ---------------------------------------------------------------------------------

TEST_F(ImportFixture, InstitutionsFollowTheirCountLineWithTheNameInPieceOne) {
    // The whole reply is compared, so the count, the order of the rows and the number in piece 2
    // are checked along with the name.
    EXPECT_EQ((std::vector<std::string>{"2", "HOME HOSPITAL^600", "NORTH HOSPITAL^600A"}),
              lines(1, "RQ W/L RETRIVE INSTITUTION(#4)"));
}

struct LookupCase {
    const char* name;
    std::string procedure;
    std::vector<std::string> names; // piece 2 of lines 2 on
};

class LookupTest : public ImportFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, ListsTheModifiersAfterTwoHeaderLines) {
    const std::vector<std::string> reply = lines(1, GetParam().procedure);
    // Two lines are the least a reply may have; this guards the access to reply[0], and with
    // exactly two the loop simply collects no names.
    ASSERT_GE(reply.size(), 2u);
    EXPECT_EQ(std::to_string(GetParam().names.size()), reply[0]);
    std::vector<std::string> names;
    for (std::size_t i = 2; i < reply.size(); ++i)
        names.push_back(Piece(reply[i], "^", 2));
    EXPECT_EQ(GetParam().names, names);
}

INSTANTIATE_TEST_SUITE_P(
    Types, LookupTest,
    ::testing::Values(LookupCase{"Teams", "RQ W/L RETRIVE TEAM(#404.51)", {"RED TEAM", "BLUE TEAM"}},
                      LookupCase{"Positions", "RQ W/L RETRIVE TM POS(404.57)", {"RED DOCTOR"}},
                      LookupCase{"Services", "RQ W/L RETRIVE SER/SP(409.31)", {"CARDIOLOGY"}},
                      LookupCase{"Clinics", "RQ W/L RETRIVE CLINIC(#409.32)", {"EYE CLINIC", "SKIN CLINIC"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- refused records: each with its reason, none stored ----------------------------------

struct RefusedCase {
    const char* name;
    std::string record;
    std::string reply;
};

class RefusedImportTest : public ImportFixture, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedImportTest, RefusesWithAReasonAndStoresNothing) {
    // The whole reply is compared, so "-1^" and the reason must match to the letter.
    EXPECT_EQ(GetParam().reply, import(1, GetParam().record));
    EXPECT_TRUE(host->store().waitListEntries().empty());
}

// A full record has 11 pieces: patient in 1, institution in 3, type in 4, the modifier of type t
// in 5 + t, the date in 11. "RED DOCTOR" in piece 7 thus belongs to type 2 and clashes with type
// 1. The rows such as "501/02/2027" have only four pieces, with the type 5 and the date run
// together, and get the reply about the type, not the one about the number of pieces. Blanks are
// not trimmed from the type or the patient.
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedImportTest,
    ::testing::Values(
        RefusedCase{"TooFewPieces", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM",
                    "-1^Record has 6 \"^\" pieces, 11 expected"},
        RefusedCase{"CaretInACell", "ALPHA^ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^",
                    "-1^Record has 12 \"^\" pieces, 11 expected; a cell holds a \"^\""},
        RefusedCase{"EmptyRecord", "", "-1^Wait list type must be 1, 2, 3 or 4"},
        RefusedCase{"TypeOutOfRangeWithDate", "ALPHA,ANN^^HOME HOSPITAL^501/02/2027",
                    "-1^Wait list type must be 1, 2, 3 or 4"},
        RefusedCase{"EmptyTypeWithDate", "ALPHA,ANN^^HOME HOSPITAL^01/02/2027",
                    "-1^Wait list type must be 1, 2, 3 or 4"},
        RefusedCase{"TypeZeroInElevenPieces", "ALPHA,ANN^^HOME HOSPITAL^0^^RED TEAM^^^^^",
                    "-1^Wait list type 0 is not 1, 2, 3 or 4"},
        RefusedCase{"TypeWithBlank", "ALPHA,ANN^^HOME HOSPITAL^ 1^^RED TEAM^^^^^",
                    "-1^Wait list type  1 is not 1, 2, 3 or 4"},
        RefusedCase{"PatientMissing", "^^HOME HOSPITAL^1^^RED TEAM^^^^^", "-1^Patient is missing"},
        RefusedCase{"PatientUnknown", "SMITH,JOHN^^HOME HOSPITAL^1^^RED TEAM^^^^^",
                    "-1^Patient SMITH,JOHN not found"},
        RefusedCase{"PatientWithBlank", " ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^",
                    "-1^Patient  ALPHA,ANN not found"},
        RefusedCase{"InstitutionMissing", "ALPHA,ANN^^^1^^RED TEAM^^^^^", "-1^Institution is missing"},
        RefusedCase{"InstitutionUnknown", "ALPHA,ANN^^FAR HOSPITAL^1^^RED TEAM^^^^^",
                    "-1^Institution FAR HOSPITAL not found"},
        RefusedCase{"ModifierMissing", "ALPHA,ANN^^HOME HOSPITAL^2^^^^^^^",
                    "-1^Type modifier is missing for wait list type 2 (Kessin Position Assignment)"},
        RefusedCase{"ModifierInAnotherTypesPlace", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^RED DOCTOR^^^^",
                    "-1^Type modifier RED DOCTOR stands in the place of wait list type 2, but the type is 1"},
        RefusedCase{"ModifierOnlyInAnotherTypesPlace", "ALPHA,ANN^^HOME HOSPITAL^3^^^^^EYE CLINIC^^",
                    "-1^Type modifier EYE CLINIC stands in the place of wait list type 4, but the type is 3"},
        RefusedCase{"ModifierUnknown", "ALPHA,ANN^^HOME HOSPITAL^4^^^^^PURPLE CLINIC^^",
                    "-1^Type modifier PURPLE CLINIC is not a known clinic (wait list type 4)"},
        RefusedCase{"ModifierOfAnotherType", "ALPHA,ANN^^HOME HOSPITAL^1^^EYE CLINIC^^^^^",
                    "-1^Type modifier EYE CLINIC is not a known team (wait list type 1)"},
        RefusedCase{"DateOutOfRange", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^13/45/2027",
                    "-1^Desired date 13/45/2027 is not a date; use MM/DD/YYYY or YYYY-MM-DD"},
        RefusedCase{"DateThatDoesNotExist", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^2027-02-30",
                    "-1^Desired date 2027-02-30 is not a date; use MM/DD/YYYY or YYYY-MM-DD"},
        RefusedCase{"DayFirstDate", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^25.12.2027",
                    "-1^Desired date 25.12.2027 is not a date; use MM/DD/YYYY or YYYY-MM-DD"},
        RefusedCase{"DateText", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^soon",
                    "-1^Desired date soon is not a date; use MM/DD/YYYY or YYYY-MM-DD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportFixture, RecordMustBeOneLiteral) {
    HostCall call = makeCall(1, kImport);
    EXPECT_EQ("-1^The import record is expected as one literal parameter", host->handle(call).text);
    // The same call is used again, now with one parameter of the wrong kind; a list is refused
    // just like no parameter at all.
    call.params.push_back(HostParam{HostParam::Kind::List, ".x", {{"1", "ALPHA,ANN"}}});
    EXPECT_EQ("-1^The import record is expected as one literal parameter", host->handle(call).text);
    EXPECT_TRUE(host->store().waitListEntries().empty());
}

// ---- accepted records ------------------------------------------------------------------------

struct AcceptedCase {
    const char* name;
    // The pieces must be stored as sent, so this text is both the input and the expected content
    // of the entry.
    std::string record;
    std::string patientId;
    int type;
    // The id that the seed gives the named modifier, counted per type: "RED TEAM" and "EYE CLINIC"
    // both have id 1.
    std::string modifierId;
};

class AcceptedImportTest : public ImportFixture, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedImportTest, StoresEveryPieceWithTheUserAndTheTime) {
    ASSERT_EQ("1", import(1, GetParam().record));
    const std::vector<tarvikhost::WaitListEntry> entries = host->store().waitListEntries();
    // Must stop the test on failure, as everything below reads entries[0].
    ASSERT_EQ(1u, entries.size());
    // Joining the stored pieces with "^" has to give back the record exactly, which covers empty
    // pieces, the number of pieces and the letter case in one comparison. at(0) throws if no piece
    // was stored.
    std::string joined = entries[0].pieces.at(0);
    for (std::size_t i = 1; i < entries[0].pieces.size(); ++i)
        joined += "^" + entries[0].pieces[i];
    EXPECT_EQ(GetParam().record, joined);
    // The id is looked up even when the record names the patient, so "ALPHA,ANN" and "alpha,ann"
    // both give 500001.
    EXPECT_EQ(GetParam().patientId, entries[0].patientId);
    EXPECT_EQ(GetParam().type, entries[0].waitListType);
    EXPECT_EQ(GetParam().modifierId, entries[0].modifierId);
    EXPECT_EQ(kOne.number, entries[0].userNumber);
    // Only the presence of a time is checked, not its value.
    EXPECT_FALSE(entries[0].enteredAt.empty());
}

// Together the rows cover the four types, a patient given by name and by id, and dates as
// MM/DD/YYYY, as M/D/YYYY, as YYYY-MM-DD and left empty.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedImportTest,
    ::testing::Values(
        AcceptedCase{"TeamUsDate", "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^01/15/2027", "500001", 1, "1"},
        AcceptedCase{"PositionShortUsDate", "ALPHA,ANN^^HOME HOSPITAL^2^^^RED DOCTOR^^^^1/5/2027", "500001",
                     2, "1"},
        AcceptedCase{"ServiceIsoDate", "BETA,BOB^^NORTH HOSPITAL^3^^^^CARDIOLOGY^^^2027-03-01", "500002", 3,
                     "1"},
        AcceptedCase{"ClinicNoDate", "BETA,BOB^^NORTH HOSPITAL^4^^^^^SKIN CLINIC^^", "500002", 4, "2"},
        AcceptedCase{"PatientById", "500002^^HOME HOSPITAL^1^^BLUE TEAM^^^^^", "500002", 1, "2"},
        AcceptedCase{"LetterCaseIgnored", "alpha,ann^^home hospital^4^^^^^eye clinic^^", "500001", 4, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportFixture, SamePatientTypeAndModifierIsADuplicateHoweverThePatientIsNamed) {
    ASSERT_EQ("1", import(1, "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^01/15/2027"));
    // Here the patient is given by id, the team in lower case, and institution and date differ,
    // yet it is the same entry: only patient, type and modifier count. The reply repeats patient
    // and modifier as they were sent.
    EXPECT_EQ("-1^Patient 500001 is already waiting for wait list type 1 (Kessin Team Assignment), red team",
              import(1, "500001^^NORTH HOSPITAL^1^^red team^^^^^02/01/2027"));
    // This and the next two records each change one part of the key and keep the others, so each
    // part is shown to count.
    EXPECT_EQ("1", import(1, "ALPHA,ANN^^HOME HOSPITAL^1^^BLUE TEAM^^^^^01/15/2027")) << "another team";
    EXPECT_EQ("1", import(1, "ALPHA,ANN^^HOME HOSPITAL^2^^^RED DOCTOR^^^^")) << "another type";
    EXPECT_EQ("1", import(1, "BETA,BOB^^HOME HOSPITAL^1^^RED TEAM^^^^^")) << "another patient";
    // The first record and the three different ones are stored; the duplicate left nothing behind.
    EXPECT_EQ(4u, host->store().waitListEntries().size());
}

} // namespace
} // namespace hosttest
