#pragma once
// What the simulated host learns while it runs, kept in an SQLite file so that it survives a
// restart: accepted wait-list entries, changed verify codes and failed sign-on attempts.
// Every write is committed (WAL, synchronous=FULL) before the method returns, so a caller may
// answer "done" the moment it gets true. Procedure handlers call it from the host's connection
// threads; one connection serves them all from a database thread of its own. Entries that arrive
// while a commit is being written go into the next commit together (group commit): one sync for
// all of them, and each caller returns only once the sync that holds its entry is done.
#include "StoreConnection.h"

#include <QSqlQuery>

#include <cstdint>
#include <future>
#include <memory>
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

    // Sign-on attempts per access code, which is stored as a keyed hash and never in the clear.
    // An attempt is counted before its codes are checked, reading and storing the count in one
    // transaction, so that attempts arriving at once can never check more than maxAttempts
    // guesses. Returns the attempt's number within the lockout (1 = the first), or 0 when
    // maxAttempts have been counted already: the access code is locked and nothing is counted.
    // The count starts again once lockoutSeconds have passed since the last attempt. Throws
    // HostStoreError when the count cannot be read or stored.
    int countAttempt(const std::string& accessCode, std::int64_t now, int lockoutSeconds, int maxAttempts);
    // After an accepted sign-on; a failure only keeps the count (see lastError).
    void clearFailedAttempts(const std::string& accessCode);

    std::string lastError() const;

    // The statements that set the connection up and make the tables, in order, and the two of an
    // entry's transaction: whether it waits already, and storing it (sixteen values, as stored).
    static const std::vector<const char*>& schema();
    static const char* const kFindEntrySql;
    static const char* const kInsertEntrySql;

private:
    struct HashedCode {
        QByteArray salt;
        QByteArray hash;
    };
    // An entry waiting for its commit; shared with the caller, so that it outlives the answer.
    struct PendingEntry {
        const WaitListEntry* entry;
        std::promise<AddResult> result;
    };
    using Batch = std::vector<std::shared_ptr<PendingEntry>>;
    // The statements of an entry's transaction, prepared once.
    struct EntryStatements {
        QSqlQuery find;
        QSqlQuery insert;
    };
    // These run on the database thread only, like everything that touches the connection.
    void prepare(const std::string& path);
    std::vector<HashedCode> verifyCodesOf(const std::string& userNumber) const; // newest first
    QByteArray attemptKey(const std::string& accessCode) const;
    void exec(const char* sql) const;
    int countAttemptInTransaction(const QByteArray& key, std::int64_t now, int lockoutSeconds,
                                  int maxAttempts);
    // Stores every entry queued so far: in one transaction, or, when one of them fails, each in
    // a transaction of its own, so that one failure costs no other entry.
    void storePending();
    // False, with everything rolled back, when an entry or the commit failed.
    bool storeTogether(const Batch& batch, std::vector<AddResult>& results);
    AddResult addInTransaction(const WaitListEntry& entry);

    std::mutex pendingMutex_;
    Batch pending_;            // entries whose commit has not started
    bool storePosted_ = false; // a storePending job is queued and has not taken pending_ yet
    std::unique_ptr<EntryStatements> entryStatements_; // used on the database thread only

    QByteArray hostSalt_; // keys the hashes of access codes; set while the connection opens
    mutable std::string lastError_;
    StoreConnection connection_; // last: made once the members its opening sets exist
};

} // namespace tarvikhost
