#pragma once
// The simulated host's fixed data: users with their codes, divisions and contexts, the sign-on
// texts, the lookup files of the wait-list application, patients, application handles and host
// settings. Read once from a JSON file and never changed; what the host learns while it runs
// (changed verify codes, failed attempts, imported entries) lives in HostStore.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvikhost {

struct HostSettings {
    std::string serverName;
    std::string volume;
    std::string uci;
    std::string device;        // line 4 of the sign-on set-up; shown nowhere
    int timeoutSeconds = 180;  // announced to the broker for its keep-alive
    int maxFailedAttempts = 3; // failed sign-ons of one access code before it is locked
    int lockoutSeconds = 600;  // how long a locked access code stays locked
    int verifyCodeMinLength = 8;
    int verifyCodeMaxLength = 20;
};

struct SeedDivision {
    std::string name;
    std::string number;
    bool isDefault = false;
};

struct SeedUser {
    std::string userNumber;
    std::string accessCode;
    std::string verifyCode;
    bool verifyExpired = false;
    std::vector<std::string> info; // the eight user-detail lines
    std::vector<SeedDivision> divisions;
    std::vector<std::string> contexts;
};

// One entry of a lookup file: its internal number and its name.
struct SeedEntry {
    std::string id;
    std::string name;
};

struct SeedInstitution {
    std::string name;
    std::string station;
};

struct SeedData {
    HostSettings settings;
    std::vector<std::string> introText;
    std::vector<std::string> postSignOnMessage;
    std::vector<std::string> authProxies; // computers with an authentication proxy, for single sign-on
    std::map<std::string, std::vector<std::string>> contexts; // context -> procedures it allows
    std::vector<SeedUser> users;
    std::map<std::string, std::string> handles; // application handle -> user number
    std::vector<SeedInstitution> institutions;
    std::vector<SeedEntry> teams;     // wait-list type 1
    std::vector<SeedEntry> positions; // type 2
    std::vector<SeedEntry> services;  // type 3
    std::vector<SeedEntry> clinics;   // type 4
    std::vector<SeedEntry> patients;

    // The modifier list of wait-list type 1 to 4; nullptr for any other type.
    const std::vector<SeedEntry>* modifiersOfType(int type) const;
    const SeedUser* userByNumber(const std::string& userNumber) const;
    // Access codes compare without regard to letter case, as the sign-on window upper-cases them.
    const SeedUser* userByAccessCode(const std::string& accessCode) const;
    // By id, else by name without regard to letter case.
    const SeedEntry* patientByIdOrName(const std::string& text) const;

    // Positions in patients, filled by the loader: a host may know many patients.
    std::map<std::string, std::size_t> patientIndexById;
    std::map<std::string, std::size_t> patientIndexByName; // upper-cased names
};

// A seed file that cannot be read or breaks a rule; the message names the file and the field.
class SeedDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

SeedData loadSeedData(const std::string& path);
// The same from JSON text; sourceName is used in messages.
SeedData parseSeedData(const std::string& json, const std::string& sourceName);

std::string upperCased(const std::string& text); // ASCII letters only, as M does

} // namespace tarvikhost
