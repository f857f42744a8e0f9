/*
 * Turns JSON text into a complete SeedData and answers lookups on it. loadSeedData reads the file
 * and passes its text to parseSeedData, which checks the syntax and hands the top-level object to
 * readSeed. From there Reader objects descend through the JSON, carrying the path so far, and the
 * first broken rule ends the load with a SeedDataError. The order of reading matters: contexts
 * come before the users that name them, and users before the handles that refer to them. The
 * lookups at the end return pointers into the SeedData itself and rely on the duplicates refused
 * during loading.
 */
#include "SeedData.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <set>

namespace tarvikhost {

namespace {

// Reads typed fields out of one JSON object and names the offending field in every error.
class Reader {
public:
    Reader(const QJsonObject& object, std::string path, const std::string& source)
        : object_(object), path_(std::move(path)), source_(source) {}

    // Builds messages such as "seed.json: users[2].info: must hold exactly 8 lines", from the
    // source, the path of this object and the field.
    [[noreturn]] void fail(const std::string& field, const std::string& problem) const {
        throw SeedDataError(source_ + ": " + where(field) + ": " + problem);
    }

    // A missing optional field reads as an empty string. The result is Latin-1, one byte per
    // character, so that searches for a delimiter and range checks can work byte by byte.
    std::string text(const char* field, bool required = true) const {
        const QJsonValue value = object_.value(QLatin1String(field));
        if (value.isUndefined()) {
            if (required)
                fail(field, "missing");
            return {};
        }
        // A JSON null is not undefined, so it is refused here even for an optional field.
        if (!value.isString())
            fail(field, "must be a text");
        return value.toString().toLatin1().toStdString();
    }

    // A text that goes into "^"-delimited reply lines or records and so must not hold a caret.
    std::string field(const char* name) const {
        std::string value = text(name);
        if (value.empty())
            fail(name, "must not be empty");
        if (value.find('^') != std::string::npos)
            fail(name, "must not contain \"^\"");
        return value;
    }

    // The fallback applies when the field is absent; a value of the wrong type is an error and
    // does not fall back.
    int number(const char* field, int fallback, int minimum) const {
        const QJsonValue value = object_.value(QLatin1String(field));
        if (value.isUndefined())
            return fallback;
        // toInt() gives 0 for a number that is fractional or outside the range of int, so the
        // comparison catches both: 2.5 is compared with 0 and refused, while 3.0 equals 3 and
        // passes.
        if (!value.isDouble() || value.toDouble() != double(value.toInt()))
            fail(field, "must be a whole number");
        if (value.toInt() < minimum)
            fail(field, "must be at least " + std::to_string(minimum));
        return value.toInt();
    }

    bool flag(const char* field) const {
        const QJsonValue value = object_.value(QLatin1String(field));
        if (value.isUndefined())
            return false;
        if (!value.isBool())
            fail(field, "must be true or false");
        return value.toBool();
    }

    std::vector<std::string> lines(const char* field, bool required = true) const {
        std::vector<std::string> result;
        const QJsonArray items = array(field, required);
        for (int i = 0; i < items.size(); ++i) {
            // The index goes into the field name, so that the message points at the item, as in
            // "introText[3]".
            if (!items[i].isString())
                fail(std::string(field) + "[" + std::to_string(i) + "]", "must be a text");
            result.push_back(items[i].toString().toLatin1().toStdString());
        }
        return result;
    }

    // With required false, a missing list and an empty one give the same result, and the callers'
    // loops simply do nothing.
    QJsonArray array(const char* field, bool required = true) const {
        const QJsonValue value = object_.value(QLatin1String(field));
        if (value.isUndefined()) {
            if (required)
                fail(field, "missing");
            return {};
        }
        if (!value.isArray())
            fail(field, "must be a list");
        return value.toArray();
    }

    // Readers for each object of a list field.
    std::vector<Reader> objects(const char* field, bool required = true) const {
        std::vector<Reader> result;
        const QJsonArray items = array(field, required);
        for (int i = 0; i < items.size(); ++i) {
            const std::string itemPath = where(field) + "[" + std::to_string(i) + "]";
            // Thrown directly because itemPath is already complete; fail() would put path_ in
            // front a second time, giving "users[0].users[0].divisions[1]".
            if (!items[i].isObject())
                throw SeedDataError(source_ + ": " + itemPath + ": must be an object");
            result.emplace_back(items[i].toObject(), itemPath, source_);
        }
        return result;
    }

    // A missing object gives a reader on an empty one. Without "settings" the load therefore stops
    // at its first required field, reported as "settings.serverName: missing", while missing
    // "contexts" just means that there are none.
    Reader object(const char* field) const {
        const QJsonValue value = object_.value(QLatin1String(field));
        if (!value.isUndefined() && !value.isObject())
            fail(field, "must be an object");
        return Reader(value.toObject(), where(field), source_);
    }

    const QJsonObject& json() const { return object_; }
    std::string where(const std::string& field) const { return path_.empty() ? field : path_ + "." + field; }

private:
    // Held by value, so that a reader stays usable after the JSON value it was made from is gone.
    QJsonObject object_;
    std::string path_;
    // Refers to the caller's string, which must outlive this reader and those made from it;
    // parseSeedData's sourceName does, as no reader leaves that call.
    const std::string& source_;
};

// The numeric fallbacks are the initial values in HostSettings, so a default is changed there and
// not here.
HostSettings readSettings(const Reader& r) {
    HostSettings s;
    s.serverName = r.text("serverName");
    s.volume = r.text("volume");
    s.uci = r.text("uci");
    s.device = r.text("device", false);
    s.timeoutSeconds = r.number("timeoutSeconds", s.timeoutSeconds, 1);
    s.maxFailedAttempts = r.number("maxFailedAttempts", s.maxFailedAttempts, 1);
    s.lockoutSeconds = r.number("lockoutSeconds", s.lockoutSeconds, 0);
    s.verifyCodeMinLength = r.number("verifyCodeMinLength", s.verifyCodeMinLength, 1);
    // The minimum length must have been read already, because it is the lower limit for a maximum
    // given in the file.
    s.verifyCodeMaxLength = r.number("verifyCodeMaxLength", s.verifyCodeMaxLength, s.verifyCodeMinLength);
    return s;
}

// Codes travel as "access;verify" and are joined with "^" for a change, so neither may hold
// those characters; the cipher only covers the printable characters.
std::string readCode(const Reader& r, const char* field) {
    const std::string code = r.text(field);
    if (code.empty())
        r.fail(field, "must not be empty");
    // Space (32) up to "~" (126) passes. As unsigned char, a Latin-1 byte such as 233 stays above
    // 126 instead of turning negative.
    for (unsigned char c : code)
        if (c < 32 || c > 126 || c == ';' || c == '^')
            r.fail(field, "may hold printable characters other than \";\" and \"^\" only");
    return code;
}

// Needs the finished context map, since a user may name only contexts defined there.
SeedUser readUser(const Reader& r, const std::map<std::string, std::vector<std::string>>& contexts) {
    SeedUser u;
    u.userNumber = r.field("userNumber");
    // field() has refused an empty text, so the first character exists. "10" passes; "0" and "007"
    // do not. Without leading zeros a number has one spelling, which the text comparisons for
    // duplicates and handles depend on.
    if (u.userNumber.find_first_not_of("0123456789") != std::string::npos || u.userNumber[0] == '0')
        r.fail("userNumber", "must be a number above 0");
    u.accessCode = readCode(r, "accessCode");
    u.verifyCode = readCode(r, "verifyCode");
    u.verifyExpired = r.flag("verifyExpired");
    u.info = r.lines("info");
    if (u.info.size() != 8)
        r.fail("info", "must hold exactly 8 lines");
    if (u.info.back().empty())
        r.fail("info", "the last line must not be empty: a reply drops an empty last line");
    // Having no default division is allowed; two or more are refused after the loop.
    int defaults = 0;
    for (const Reader& d : r.objects("divisions", false)) {
        SeedDivision division{d.field("name"), d.field("number"), d.flag("default")};
        if (division.number.find(')') != std::string::npos)
            d.fail("number", "must not contain \")\"");
        defaults += division.isDefault ? 1 : 0;
        u.divisions.push_back(division);
    }
    if (defaults > 1)
        r.fail("divisions", "at most one division may be the default");
    u.contexts = r.lines("contexts", false);
    for (const std::string& context : u.contexts)
        if (contexts.count(context) == 0)
            r.fail("contexts", "names the unknown context \"" + context + "\"");
    return u;
}

// Ids must be unique as written and names without regard to letter case, within this one list; the
// same id may appear in both teams and clinics.
std::vector<SeedEntry> readEntries(const Reader& root, const char* field) {
    std::vector<SeedEntry> entries;
    std::set<std::string> ids, names;
    for (const Reader& e : root.objects(field)) {
        SeedEntry entry{e.field("id"), e.field("name")};
        if (!ids.insert(entry.id).second)
            e.fail("id", "\"" + entry.id + "\" is used twice");
        if (!names.insert(upperCased(entry.name)).second)
            e.fail("name", "\"" + entry.name + "\" is used twice");
        entries.push_back(entry);
    }
    return entries;
}

SeedData readSeed(const Reader& root) {
    SeedData seed;
    seed.settings = readSettings(root.object("settings"));
    seed.introText = root.lines("introText");
    seed.postSignOnMessage = root.lines("postSignOnMessage", false);
    seed.authProxies = root.lines("authProxies", false);
    if (!seed.postSignOnMessage.empty() && seed.postSignOnMessage.back().empty())
        root.fail("postSignOnMessage", "the last line must not be empty: a reply drops an empty last line");

    // The keys of this object are the context names, so they are walked instead of being asked for
    // by a fixed name. The reader is a named local because the iterators point into its object.
    const Reader contexts = root.object("contexts");
    for (auto it = contexts.json().begin(); it != contexts.json().end(); ++it) {
        const std::string name = it.key().toLatin1().toStdString();
        seed.contexts[name] = contexts.lines(name.c_str());
    }

    std::set<std::string> numbers, accessCodes;
    for (const Reader& u : root.objects("users")) {
        SeedUser user = readUser(u, seed.contexts);
        if (!numbers.insert(user.userNumber).second)
            u.fail("userNumber", "\"" + user.userNumber + "\" is used twice");
        // Compared as userByAccessCode compares: with "abc1" and "ABC1" both present, the second
        // user could never be found. The message leaves the code itself out.
        if (!accessCodes.insert(upperCased(user.accessCode)).second)
            u.fail("accessCode", "is used by two users");
        seed.users.push_back(std::move(user));
    }

    for (const Reader& h : root.objects("handles", false)) {
        const std::string handle = h.field("handle");
        const std::string userNumber = h.field("userNumber");
        if (handle.find(';') != std::string::npos)
            h.fail("handle", "must not contain \";\"");
        // Relies on numbers being filled by the loop over the users above.
        if (numbers.count(userNumber) == 0)
            h.fail("userNumber", "names no user");
        // emplace keeps the existing entry and reports false when the handle is already there.
        if (!seed.handles.emplace(handle, userNumber).second)
            h.fail("handle", "is used twice");
    }

    for (const Reader& i : root.objects("institutions"))
        seed.institutions.push_back({i.field("name"), i.field("station")});
    seed.teams = readEntries(root, "teams");
    seed.positions = readEntries(root, "positions");
    seed.services = readEntries(root, "services");
    seed.clinics = readEntries(root, "clinics");
    seed.patients = readEntries(root, "patients");
    // The indexes hold positions and not pointers, so they stay right when the SeedData is copied
    // or moved. readEntries has refused duplicates, so no emplace here meets an existing key.
    for (std::size_t i = 0; i < seed.patients.size(); ++i) {
        seed.patientIndexById.emplace(seed.patients[i].id, i);
        seed.patientIndexByName.emplace(upperCased(seed.patients[i].name), i);
    }
    return seed;
}

} // namespace

std::string upperCased(const std::string& text) {
    std::string result = text;
    // Subtracting 32 takes "a" (97) to "A" (65). Other bytes, accented Latin-1 letters included,
    // stay as they are.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : char(c); });
    return result;
}

// The pointer refers to a member of this object and is valid only as long as the object is.
const std::vector<SeedEntry>* SeedData::modifiersOfType(int type) const {
    switch (type) {
    case 1:
        return &teams;
    case 2:
        return &positions;
    case 3:
        return &services;
    case 4:
        return &clinics;
    default:
        return nullptr;
    }
}

const SeedUser* SeedData::userByNumber(const std::string& userNumber) const {
    for (const SeedUser& user : users)
        if (user.userNumber == userNumber)
            return &user;
    return nullptr;
}

// At most one user can match, because readSeed refuses access codes that differ only in letter
// case.
const SeedUser* SeedData::userByAccessCode(const std::string& accessCode) const {
    const std::string wanted = upperCased(accessCode);
    for (const SeedUser& user : users)
        if (upperCased(user.accessCode) == wanted)
            return &user;
    return nullptr;
}

// An id wins over a name: if "12" is one patient's id and another's name, the first is returned.
// The id must match exactly.
const SeedEntry* SeedData::patientByIdOrName(const std::string& text) const {
    const auto byId = patientIndexById.find(text);
    if (byId != patientIndexById.end())
        return &patients[byId->second];
    const auto byName = patientIndexByName.find(upperCased(text));
    return byName == patientIndexByName.end() ? nullptr : &patients[byName->second];
}

SeedData parseSeedData(const std::string& json, const std::string& sourceName) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    // Checked before isObject(), since a failed parse leaves a null document, which would
    // otherwise be reported as a wrong top level.
    if (error.error != QJsonParseError::NoError)
        throw SeedDataError(sourceName + ": not valid JSON at offset " + std::to_string(error.offset) + ": " +
                            error.errorString().toStdString());
    if (!document.isObject())
        throw SeedDataError(sourceName + ": the top level must be an object");
    return readSeed(Reader(document.object(), "", sourceName));
}

// The path also serves as the source name in the messages of the parser.
SeedData loadSeedData(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw SeedDataError(path + ": cannot be read: " + file.errorString().toStdString());
    return parseSeedData(file.readAll().toStdString(), path);
}

} // namespace tarvikhost
