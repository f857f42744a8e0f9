#pragma once
// What the simulated host learns while it runs, kept in an SQLite file so that it survives a
// restart: accepted wait-list entries, changed verify codes and failed sign-on attempts.
// Every write is committed (WAL, synchronous=FULL) before the method returns, so a caller may
// answer "done" the moment it gets true. One connection, guarded by a mutex: procedure handlers
// run on the host's connection threads.
#include <QSqlDatabase>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvikhost {

struct WaitListEntry {
    std::vector<std::string> pieces; // the eleven pieces of the record as received
    std::string patientId;           // the patient and modifier the record resolved to
    int waitListType = 0;
    std::string modifierId;
    std::string userNumber; // who imported it
    std::string enteredAt;  // UTC, ISO 8601
};

class HostStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HostStore {
public:
    // Opens or creates the database file. Throws HostStoreError when that fails.
    explicit HostStore(const std::string& path);
    ~HostStore();
    HostStore(const HostStore&) = delete;
    HostStore& operator=(const HostStore&) = delete;

    enum class AddResult { Added, Duplicate, Failed };
    // Adds the entry unless the same patient already waits for the same type and modifier.
    AddResult addWaitListEntry(const WaitListEntry& entry);
    std::vector<WaitListEntry> waitListEntries() const;

    // Verify codes are kept as salted SHA-256 hashes only. The latest one is the user's current
    // code; all of them count as the user's previous codes.
    void storeVerifyCode(const std::string& userNumber, const std::string& code);
    bool hasChangedVerifyCode(const std::string& userNumber) const;
    bool isCurrentVerifyCode(const std::string& userNumber, const std::string& code) const;
    bool isPreviousVerifyCode(const std::string& userNumber, const std::string& code) const;

    // Failed sign-on attempts per access code, which is stored as a keyed hash and never in the
    // clear. Attempts older than lockoutSeconds no longer count.
    int failedAttempts(const std::string& accessCode, std::int64_t now, int lockoutSeconds) const;
    int recordFailedAttempt(const std::string& accessCode, std::int64_t now, int lockoutSeconds);
    void clearFailedAttempts(const std::string& accessCode);

    std::string lastError() const;

private:
    struct HashedCode {
        QByteArray salt;
        QByteArray hash;
    };
    std::vector<HashedCode> verifyCodesOf(const std::string& userNumber) const; // newest first
    QByteArray attemptKey(const std::string& accessCode) const;
    void exec(const char* sql);

    mutable std::mutex mutex_;
    QString connectionName_;
    QSqlDatabase db_;
    QByteArray hostSalt_; // keys the hashes of access codes
    mutable std::string lastError_;
};

} // namespace tarvikhost
