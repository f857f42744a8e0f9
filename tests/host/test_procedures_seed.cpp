// Loading the seed file: clear errors for broken data, and the shipped demo data set with its
// sample import file.
#include "test_simulatedhost_support.h"

#include "MFunStr.h"
#include "WaitListImport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <variant>

namespace hosttest {
namespace {

using tarvikhost::parseSeedData;
using tarvikhost::SeedDataError;

// Returns the parsed test seed for one row to damage.
QJsonObject testSeed() {
    QFile file(QString::fromStdString(testSeedPath()));
    // An ASSERT can't be used in a function that returns a value, so after a failed open the
    // function goes on and returns an empty object.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Changes one value at a path of object keys and array indexes, e.g. {"users", 0, "info"}.
using Step = std::variant<const char*, int>;
// Qt's JSON values are copies, so a change deep inside doesn't reach the outer object by itself.
// Each level takes its child out, lets the recursion change it, puts it back and returns the new
// container. For {"users", 1, "userNumber"} that is object, array, object.
QJsonValue changed(QJsonValue node, std::vector<Step>::const_iterator step,
                   std::vector<Step>::const_iterator end, const QJsonValue& value) {
    // The path is used up, so this node is the one to replace, whatever it held before.
    if (step == end)
        return value;
    if (std::holds_alternative<int>(*step)) {
        QJsonArray array = node.toArray();
        const int i = std::get<int>(*step);
        // The index must name an existing element, because array[i] neither appends nor tolerates
        // an index past the end.
        array[i] = changed(array[i], step + 1, end, value);
        return array;
    }
    QJsonObject object = node.toObject();
    const QString key = QLatin1String(std::get<const char*>(*step));
    // A key that doesn't exist yet is created here, since the assignment inserts it.
    object[key] = changed(object.value(key), step + 1, end, value);
    return object;
}

struct SeedErrorCase {
    const char* name;
    std::vector<Step> path;
    QJsonValue value;
    // Written without the leading "seed.json: ", which the test adds.
    std::string message;
};

// One test per row; each starts from a fresh copy of the valid seed, so a row can't influence the
// next.
class SeedErrorTest : public ::testing::TestWithParam<SeedErrorCase> {};

TEST_P(SeedErrorTest, NamesTheFieldAndTheProblem) {
    const QJsonObject seed =
        changed(testSeed(), GetParam().path.begin(), GetParam().path.end(), GetParam().value).toObject();
    try {
        // The changed seed goes through its text form, so the parser reads it just as it would
        // read a file with that content.
        parseSeedData(QJsonDocument(seed).toJson().toStdString(), "seed.json");
        // Reached only when nothing was thrown; without it, a seed that is wrongly accepted would
        // pass the test.
        ADD_FAILURE() << "accepted";
    } catch (const SeedDataError& e) {
        EXPECT_EQ("seed.json: " + GetParam().message, e.what());
    }
}

QJsonArray array(std::initializer_list<const char*> texts) {
    QJsonArray result;
    for (const char* text : texts)
        result.append(QLatin1String(text));
    return result;
}

// The name is fixed, as the rows vary only the number and the default mark.
QJsonObject division(const char* number, bool isDefault) {
    return QJsonObject{{"name", "D"}, {"number", number}, {"default", isDefault}};
}

// Every row makes one change to a valid seed, so the message can name that place alone. The eight
// info lines with an empty last one satisfy the count and fail on the last line instead.
// "one12345" and "alpha,ann" show that codes and names are compared without regard to letter case.
// A default QJsonValue is JSON null, so the last row leaves "teams" present but not a list.
INSTANTIATE_TEST_SUITE_P(
    Rules, SeedErrorTest,
    ::testing::Values(
        SeedErrorCase{
            "MissingSetting", {"settings"}, QJsonObject{{"volume", "V"}}, "settings.serverName: missing"},
        SeedErrorCase{"TimeoutNotANumber",
                      {"settings", "timeoutSeconds"},
                      "soon",
                      "settings.timeoutSeconds: must be a whole number"},
        SeedErrorCase{"NoFailedAttemptsAllowed",
                      {"settings", "maxFailedAttempts"},
                      0,
                      "settings.maxFailedAttempts: must be at least 1"},
        SeedErrorCase{"UsersNotAList", {"users"}, "everyone", "users: must be a list"},
        SeedErrorCase{"SevenInfoLines",
                      {"users", 0, "info"},
                      array({"1", "2", "3", "4", "5", "6", "7"}),
                      "users[0].info: must hold exactly 8 lines"},
        SeedErrorCase{"EmptyLastInfoLine",
                      {"users", 0, "info"},
                      array({"1", "2", "3", "4", "5", "6", "7", ""}),
                      "users[0].info: the last line must not be empty: a reply drops an empty last line"},
        SeedErrorCase{"EmptyLastMessageLine",
                      {"postSignOnMessage"},
                      array({"Hello", ""}),
                      "postSignOnMessage: the last line must not be empty: a reply drops an empty last line"},
        SeedErrorCase{"UserNumberNotANumber",
                      {"users", 1, "userNumber"},
                      "X1",
                      "users[1].userNumber: must be a number above 0"},
        SeedErrorCase{"DuplicateUserNumber",
                      {"users", 1, "userNumber"},
                      "201",
                      "users[1].userNumber: \"201\" is used twice"},
        SeedErrorCase{"DuplicateAccessCodeInOtherCase",
                      {"users", 1, "accessCode"},
                      "one12345",
                      "users[1].accessCode: is used by two users"},
        SeedErrorCase{"SemicolonInVerifyCode",
                      {"users", 0, "verifyCode"},
                      "A;B12345",
                      "users[0].verifyCode: may hold printable characters other than \";\" and \"^\" only"},
        SeedErrorCase{
            "EmptyAccessCode", {"users", 0, "accessCode"}, "", "users[0].accessCode: must not be empty"},
        SeedErrorCase{"UnknownContext",
                      {"users", 0, "contexts"},
                      array({"NO SUCH"}),
                      "users[0].contexts: names the unknown context \"NO SUCH\""},
        SeedErrorCase{"TwoDefaultDivisions",
                      {"users", 0, "divisions"},
                      QJsonArray{division("1", true), division("2", true)},
                      "users[0].divisions: at most one division may be the default"},
        SeedErrorCase{"DivisionNumberWithParenthesis",
                      {"users", 0, "divisions"},
                      QJsonArray{division("1)", false)},
                      "users[0].divisions[0].number: must not contain \")\""},
        SeedErrorCase{
            "HandleOfNoUser", {"handles", 0, "userNumber"}, "999", "handles[0].userNumber: names no user"},
        SeedErrorCase{"CaretInAClinicName",
                      {"clinics", 1, "name"},
                      "EYE^CLINIC",
                      "clinics[1].name: must not contain \"^\""},
        SeedErrorCase{"DuplicatePatientName",
                      {"patients", 1, "name"},
                      "alpha,ann",
                      "patients[1].name: \"alpha,ann\" is used twice"},
        SeedErrorCase{
            "PatientWithoutId", {"patients", 0}, QJsonObject{{"name", "X,Y"}}, "patients[0].id: missing"},
        SeedErrorCase{"MissingLookupFile", {"teams"}, QJsonValue(), "teams: must be a list"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SeedFileTest, UnreadableFileAndBrokenJsonAreReported) {
    EXPECT_THROW(tarvikhost::loadSeedData("/nonexistent/seed.json"), SeedDataError);
    try {
        parseSeedData("{\"settings\": ", "seed.json");
        ADD_FAILURE() << "accepted";
    } catch (const SeedDataError& e) {
        // rfind with position 0 looks at the start of the text only, so this means "begins with";
        // the offset that follows is left open.
        EXPECT_EQ(0, std::string(e.what()).rfind("seed.json: not valid JSON at offset", 0)) << e.what();
    }
}

// ---- the shipped demo data -----------------------------------------------------------------

// The import file's fields as the import tool reads them: comma-separated, a field in double
// quotes may hold commas.
std::vector<std::string> csvFields(const std::string& line) {
    // Starts with one empty field, so that back() is valid from the first character and an empty
    // line gives one field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        // A quote switches the mode and is dropped itself: "\"ALPHA,ANN\",HOME" gives the two
        // fields ALPHA,ANN and HOME. The line end that readLine keeps is dropped further down.
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.emplace_back();
        else if (c != '\r' && c != '\n')
            fields.back() += c;
    }
    return fields;
}

// The record the import tool sends for one row.
std::string importRecord(const std::vector<std::string>& f) {
    const std::string& type = f.at(2);
    // For a type outside 1 to 4 there is no place for the modifier. The record is then cut to four
    // pieces with the date directly behind the type: type 5 and 01/02/2027 give "501/02/2027".
    if (type.size() != 1 || type[0] < '1' || type[0] > '4')
        return f[0] + "^^" + f[1] + "^" + type + f.at(4);
    std::string record = f[0] + "^^" + f[1] + "^" + type + "^";
    // Writes the four modifier places and fills just the one of this type. For type 2 piece 5 is
    // empty, piece 6 is empty, piece 7 holds the modifier, 8 and 9 are empty; "^^" then puts the
    // date into piece 11.
    for (int t = 1; t <= 4; ++t)
        record += "^" + (t == type[0] - '0' ? f.at(3) : std::string());
    return record + "^^" + f.at(4);
}

TEST_F(HostFixture, DemoDataLoadsAndItsSampleFileHasEntriesThatImportAndEntriesThatDoNot) {
    // The host that SetUp started on the test seed is dropped before one with the demo data takes
    // its place.
    host.reset();
    start(demoSeedPath());
    ASSERT_EQ("10001", signOn(1, "DEMO1234", "DEMO1234!").at(0));
    // Connection 1 needs an open context, or the imports below would be refused before any record
    // is checked.
    ASSERT_EQ("1", call(1, "KQM CREATE CONTEXT", {Encrypt(kContext)}).text);
    EXPECT_EQ("1", signOn(2, "EXPIRE1234", "EXPIRE1234!").at(2));
    ASSERT_EQ("10002", signOn(3, "MULTI1234", "MULTI1234!").at(0));
    EXPECT_EQ("3", lines(3, "ZNS DIVISION GET").at(0));
    EXPECT_NE(std::string::npos, lines(1, "ZNS INTRO MSG").back().find("https://"));

    QFile file(QString::fromStdString(TARVIK_TEST_DATA "/../../host/data/sample-import.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::vector<std::string> replies;
    while (!file.atEnd()) {
        const std::vector<std::string> fields = csvFields(file.readLine().toStdString());
        // Every row must have exactly six fields; a blank line in the file would give one field
        // and end the test here.
        ASSERT_EQ(6u, fields.size());
        // All rows go into the same store in file order, and the last one is refused only because
        // an earlier row already stored that entry.
        replies.push_back(import(1, importRecord(fields)));
    }
    // Four rows are accepted and six refused, each for a different reason.
    EXPECT_EQ((std::vector<std::string>{
                  "1", "1", "1", "1", "-1^Patient SMITH,JOHN not found",
                  "-1^Institution TARVIK EAST not found", "-1^Wait list type must be 1, 2, 3 or 4",
                  "-1^Type modifier PURPLE TEAM is not a known team (wait list type 1)",
                  "-1^Desired date 13/45/2027 is not a date; use MM/DD/YYYY or YYYY-MM-DD",
                  "-1^Patient ALDEN,MARA is already waiting for wait list type 1 (Kessin Team Assignment), "
                  "RED TEAM"}),
              replies);
}

} // namespace
} // namespace hosttest
