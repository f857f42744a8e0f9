/*
 * Keeps the wait list, the salted verify codes and the counted sign-on attempts in one SQLite
 * database. Work reaches it as jobs on the thread of connection_: run waits for a result, while
 * addWaitListEntry queues its entry and lets storePending write all waiting entries in one
 * transaction. Helpers such as verifyCodesOf, storeTogether and countAttemptInTransaction expect
 * to be inside such a job already and must not call run, which would wait for itself. lastError_
 * is read and written only in these jobs and therefore has no lock.
 */
#include "HostStore.h"

#include "RandomBytes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace tarvikhost {

namespace {

// The number of piece columns. The schema, kInsertEntrySql and the SELECT in waitListEntries spell
// the columns out, so they must change together with this.
constexpr int kPieceCount = 11;

// The salt goes in before the text. Stored hashes depend on that order and on the algorithm: after
// a change to either, no stored code would match again.
QByteArray saltedHash(const QByteArray& salt, const std::string& text) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    hash.addData(QByteArray::fromStdString(text));
    return hash.result();
}

// Latin-1 maps each byte to one character, so bytes 80 to FF come back from bytes() as they went
// in; read as UTF-8, they could be altered.
QString text(const std::string& value) {
    return QString::fromLatin1(value.data(), int(value.size()));
}
std::string bytes(const QVariant& value) {
    return value.toString().toLatin1().toStdString();
}

} // namespace

HostStore::HostStore(const std::string& path)
    : connection_(QStringLiteral("tarvik-host-store-"), path, [this, &path](QSqlDatabase&) {
          try {
              prepare(path);
          } catch (...) {
              // The destructor does not run for a constructor that throws, so the statements must
              // be dropped here.
              entryStatements_.reset(); // before the connection closes
              throw;
          }
      }) {}

// The statements go on the database thread, before the connection they were prepared on.
HostStore::~HostStore() {
    connection_.run([this] { entryStatements_.reset(); });
}

// Run in this order at every open. The tables are created only when absent, so a column added here
// does not reach a database that already has the table. With synchronous=FULL each commit waits
// for the disk, which is what makes it worthwhile to store several entries in one.
const std::vector<const char*>& HostStore::schema() {
    static const std::vector<const char*> statements{
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=FULL",
        "PRAGMA busy_timeout=5000",
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)",
        "CREATE TABLE IF NOT EXISTS wait_list (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " patient_id TEXT NOT NULL, wait_type INTEGER NOT NULL, modifier_id TEXT NOT NULL,"
        " piece1 TEXT, piece2 TEXT, piece3 TEXT, piece4 TEXT, piece5 TEXT, piece6 TEXT,"
        " piece7 TEXT, piece8 TEXT, piece9 TEXT, piece10 TEXT, piece11 TEXT,"
        " user_number TEXT NOT NULL, entered_at TEXT NOT NULL,"
        " UNIQUE (patient_id, wait_type, modifier_id))",
        "CREATE TABLE IF NOT EXISTS verify_codes (id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " user_number TEXT NOT NULL, salt BLOB NOT NULL, hash BLOB NOT NULL, changed_at TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS failed_attempts (code_key BLOB PRIMARY KEY,"
        " count INTEGER NOT NULL, last_at INTEGER NOT NULL)",
    };
    return statements;
}

const char* const HostStore::kFindEntrySql =
    "SELECT 1 FROM wait_list WHERE patient_id = ? AND wait_type = ? AND modifier_id = ?";
// Values are bound by position: 0 to 2 are the key, 3 to 13 the pieces, 14 the user number and 15
// the time.
const char* const HostStore::kInsertEntrySql =
    "INSERT INTO wait_list (patient_id, wait_type, modifier_id, piece1, piece2, piece3, piece4,"
    " piece5, piece6, piece7, piece8, piece9, piece10, piece11, user_number, entered_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

void HostStore::prepare(const std::string& path) {
    for (const char* statement : schema())
        exec(statement);

    // Prepared once the tables exist, since a statement is compiled against them, and then bound
    // anew for each entry.
    entryStatements_ = std::make_unique<EntryStatements>(
        EntryStatements{QSqlQuery(connection_.db()), QSqlQuery(connection_.db())});
    if (!entryStatements_->find.prepare(QString::fromLatin1(kFindEntrySql)) ||
        !entryStatements_->insert.prepare(QString::fromLatin1(kInsertEntrySql)))
        throw HostStoreError("cannot prepare the database " + path + ": " +
                             connection_.db().lastError().text().toStdString());

    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT value FROM meta WHERE key = 'host_salt'"));
    // The salt is made at the first open and read back at later ones. With a different salt,
    // attemptKey would no longer find the rows of failed_attempts.
    if (query.exec() && query.next()) {
        hostSalt_ = query.value(0).toByteArray();
    } else {
        hostSalt_ = randomBytes(16);
        QSqlQuery insert(connection_.db());
        insert.prepare(QStringLiteral("INSERT INTO meta (key, value) VALUES ('host_salt', ?)"));
        insert.addBindValue(hostSalt_);
        if (!insert.exec())
            throw HostStoreError("cannot initialise the database " + path + ": " +
                                 insert.lastError().text().toStdString());
    }
}

void HostStore::exec(const char* sql) const {
    connection_.exec(sql, "prepare the database");
}

// Returns once the entry's transaction has ended. The queue holds only a pointer to entry, which
// stays valid because the caller waits here. Must not be called on the database thread, which
// would then wait for its own next job.
HostStore::AddResult HostStore::addWaitListEntry(const WaitListEntry& entry) {
    auto pending = std::make_shared<PendingEntry>(PendingEntry{&entry, {}});
    std::future<AddResult> result = pending->result.get_future();
    bool post = false;
    {
        std::lock_guard lock(pendingMutex_);
        pending_.push_back(pending);
        // Only the caller that finds no job posted posts one. If three callers arrive during a
        // commit, the first posts and the other two join its batch, so one transaction stores all
        // three.
        post = !storePosted_;
        storePosted_ = true;
    }
    if (post)
        connection_.post([this] { storePending(); });
    return result.get();
}

void HostStore::storePending() {
    Batch batch;
    {
        std::lock_guard lock(pendingMutex_);
        // The list is taken and the flag cleared under one lock: an entry is either in this batch
        // or finds the flag down and posts a new job. Split in two, an entry could be left without
        // a job.
        batch.swap(pending_);
        storePosted_ = false; // entries from now on wait for the next commit
    }
    std::vector<AddResult> results(batch.size(), AddResult::Failed);
    try {
        // A failure rolls back the whole batch, so each entry is then tried in a transaction of
        // its own: one with a wrong number of pieces fails alone and the others are still stored.
        // A batch of one is not repeated.
        if (!storeTogether(batch, results) && batch.size() > 1) {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                std::vector<AddResult> alone(1, AddResult::Failed);
                storeTogether({batch[i]}, alone);
                results[i] = alone.front();
            }
        }
    } catch (...) {
        // A posted job must not throw, so the exception is handed to every waiting caller instead.
        for (const auto& pending : batch)
            pending->result.set_exception(std::current_exception());
        return;
    }
    // The callers are released only now, after the commit, so a result of Added means that the
    // entry is stored.
    for (std::size_t i = 0; i < batch.size(); ++i)
        batch[i]->result.set_value(results[i]);
}

// True means that the whole batch is committed. On false every result is Failed, also for entries
// already inserted, because the rollback took them out again. A duplicate is no failure and does
// not stop the batch.
bool HostStore::storeTogether(const Batch& batch, std::vector<AddResult>& results) {
    QSqlDatabase& db = connection_.db();
    if (!db.transaction()) {
        lastError_ = db.lastError().text().toStdString();
        std::fill(results.begin(), results.end(), AddResult::Failed);
        return false;
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
        results[i] = addInTransaction(*batch[i]->entry);
        if (results[i] == AddResult::Failed) {
            db.rollback();
            std::fill(results.begin(), results.end(), AddResult::Failed);
            return false;
        }
    }
    if (!db.commit()) {
        lastError_ = db.lastError().text().toStdString();
        db.rollback();
        std::fill(results.begin(), results.end(), AddResult::Failed);
        return false;
    }
    return true;
}

// Sees what the open transaction has inserted so far: of two entries with the same key in one
// batch, the first is Added and the second Duplicate.
HostStore::AddResult HostStore::addInTransaction(const WaitListEntry& entry) {
    if (entry.pieces.size() != kPieceCount) {
        lastError_ = "a wait-list entry needs " + std::to_string(kPieceCount) + " pieces";
        return AddResult::Failed;
    }
    QSqlQuery& find = entryStatements_->find;
    find.bindValue(0, text(entry.patientId));
    find.bindValue(1, entry.waitListType);
    find.bindValue(2, text(entry.modifierId));
    if (!find.exec()) {
        lastError_ = find.lastError().text().toStdString();
        return AddResult::Failed;
    }
    const bool waiting = find.next();
    // Ends the read before the statement is bound again for the next entry.
    find.finish();
    if (waiting)
        return AddResult::Duplicate;
    QSqlQuery& insert = entryStatements_->insert;
    int position = 0;
    insert.bindValue(position++, text(entry.patientId));
    insert.bindValue(position++, entry.waitListType);
    insert.bindValue(position++, text(entry.modifierId));
    for (const std::string& piece : entry.pieces)
        insert.bindValue(position++, text(piece));
    insert.bindValue(position++, text(entry.userNumber));
    insert.bindValue(position++, text(entry.enteredAt));
    if (!insert.exec()) {
        lastError_ = insert.lastError().text().toStdString();
        return AddResult::Failed;
    }
    insert.finish();
    return AddResult::Added;
}

// Gives the entries in the order they were added. A failed query also gives an empty list; the
// reason is then in lastError_.
std::vector<WaitListEntry> HostStore::waitListEntries() const {
    return connection_.run([&] {
        QSqlQuery query(connection_.db());
        query.prepare(QStringLiteral(
            "SELECT patient_id, wait_type, modifier_id, piece1, piece2, piece3, piece4, piece5, piece6,"
            " piece7, piece8, piece9, piece10, piece11, user_number, entered_at FROM wait_list ORDER BY id"));
        std::vector<WaitListEntry> entries;
        if (!query.exec()) {
            lastError_ = query.lastError().text().toStdString();
            return entries;
        }
        while (query.next()) {
            WaitListEntry entry;
            entry.patientId = bytes(query.value(0));
            entry.waitListType = query.value(1).toInt();
            entry.modifierId = bytes(query.value(2));
            // Columns are read by their place in the SELECT: pieces from 3 to 13, the user number
            // at 14, the time at 15.
            for (int i = 0; i < kPieceCount; ++i)
                entry.pieces.push_back(bytes(query.value(3 + i)));
            entry.userNumber = bytes(query.value(3 + kPieceCount));
            entry.enteredAt = bytes(query.value(4 + kPieceCount));
            entries.push_back(std::move(entry));
        }
        return entries;
    });
}

// Adds a row and leaves the older ones: the highest id is the current code, the rest are the
// history isPreviousVerifyCode searches. Each row has its own salt, so equal codes have different
// hashes and cannot be found by hash in SQL.
void HostStore::storeVerifyCode(const std::string& userNumber, const std::string& code) {
    return connection_.run([&] {
        const QByteArray salt = randomBytes(16);
        QSqlQuery insert(connection_.db());
        insert.prepare(QStringLiteral(
            "INSERT INTO verify_codes (user_number, salt, hash, changed_at) VALUES (?, ?, ?, ?)"));
        insert.addBindValue(text(userNumber));
        insert.addBindValue(salt);
        insert.addBindValue(saltedHash(salt, code));
        insert.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        if (!insert.exec())
            throw HostStoreError("cannot store the verify code: " + insert.lastError().text().toStdString());
    });
}

// Newest first, so front() is the current code. A failed read throws, because an empty list would
// mean that the user has never changed the code.
std::vector<HostStore::HashedCode> HostStore::verifyCodesOf(const std::string& userNumber) const {
    QSqlQuery query(connection_.db());
    query.prepare(
        QStringLiteral("SELECT salt, hash FROM verify_codes WHERE user_number = ? ORDER BY id DESC"));
    query.addBindValue(text(userNumber));
    std::vector<HashedCode> codes;
    if (!query.exec())
        throw HostStoreError("cannot read verify codes: " + query.lastError().text().toStdString());
    while (query.next())
        codes.push_back({query.value(0).toByteArray(), query.value(1).toByteArray()});
    return codes;
}

bool HostStore::hasChangedVerifyCode(const std::string& userNumber) const {
    return connection_.run([&] { return !verifyCodesOf(userNumber).empty(); });
}

// Also false when no code is stored for the user; hasChangedVerifyCode tells the two cases apart.
bool HostStore::isCurrentVerifyCode(const std::string& userNumber, const std::string& code) const {
    return connection_.run([&] {
        const std::vector<HashedCode> codes = verifyCodesOf(userNumber);
        return !codes.empty() && saltedHash(codes.front().salt, code) == codes.front().hash;
    });
}

// Goes through all stored codes, so the current one counts as previous too. The text is hashed
// again for each row, with that row's salt.
bool HostStore::isPreviousVerifyCode(const std::string& userNumber, const std::string& code) const {
    return connection_.run([&] {
        for (const HashedCode& stored : verifyCodesOf(userNumber))
            if (saltedHash(stored.salt, code) == stored.hash)
                return true;
        return false;
    });
}

// One salt for all access codes, unlike the verify codes: the same code must always give the same
// key, or its row could not be looked up.
QByteArray HostStore::attemptKey(const std::string& accessCode) const {
    return saltedHash(hostSalt_, accessCode);
}

// Returns the number of this attempt, or 0 when it is refused because the limit has been reached.
int HostStore::countAttempt(const std::string& accessCode, std::int64_t now, int lockoutSeconds,
                            int maxAttempts) {
    return connection_.run([&] {
        // IMMEDIATE takes the write lock up front, so that another process on the same file
        // cannot read the same count in between either.
        exec("BEGIN IMMEDIATE");
        try {
            const int attempt =
                countAttemptInTransaction(attemptKey(accessCode), now, lockoutSeconds, maxAttempts);
            exec("COMMIT");
            return attempt;
        } catch (...) {
            // The rollback's own outcome is ignored so that the first error reaches the caller.
            // BEGIN stands outside the try: if it fails, there is no transaction to undo.
            QSqlQuery(connection_.db()).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
    });
}

int HostStore::countAttemptInTransaction(const QByteArray& key, std::int64_t now, int lockoutSeconds,
                                         int maxAttempts) {
    const auto fail = [](const QSqlQuery& query) {
        throw HostStoreError("cannot count the sign-on attempt: " + query.lastError().text().toStdString());
    };
    QSqlQuery query(connection_.db());
    query.prepare(QStringLiteral("SELECT count, last_at FROM failed_attempts WHERE code_key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        fail(query);
    int count = 0;
    // A count lapses once lockoutSeconds have passed since the last counted attempt. With a limit
    // of 3 and 600 seconds, attempts at 0, 10 and 20 return 1, 2 and 3. One at 30 returns 0 and
    // writes nothing, so it does not prolong the wait; at 620 the difference is 600, the count
    // starts again and 1 is returned.
    if (query.next() && now - query.value(1).toLongLong() < lockoutSeconds)
        count = query.value(0).toInt();
    if (count >= maxAttempts)
        return 0;
    ++count;
    QSqlQuery upsert(connection_.db());
    upsert.prepare(QStringLiteral(
        "INSERT INTO failed_attempts (code_key, count, last_at) VALUES (?, ?, ?)"
        " ON CONFLICT (code_key) DO UPDATE SET count = excluded.count, last_at = excluded.last_at"));
    upsert.addBindValue(key);
    upsert.addBindValue(count);
    upsert.addBindValue(qint64(now));
    if (!upsert.exec())
        fail(upsert);
    return count;
}

// Deletes the row, so the next attempt counts as 1. A failure does not throw; it is only noted in
// lastError_.
void HostStore::clearFailedAttempts(const std::string& accessCode) {
    return connection_.run([&] {
        QSqlQuery query(connection_.db());
        query.prepare(QStringLiteral("DELETE FROM failed_attempts WHERE code_key = ?"));
        query.addBindValue(attemptKey(accessCode));
        if (!query.exec())
            lastError_ = query.lastError().text().toStdString();
    });
}

// Read on the database thread because it is written there. It is the latest failure noted for any
// caller, and a later success does not clear it.
std::string HostStore::lastError() const {
    return connection_.run([&] { return lastError_; });
}

} // namespace tarvikhost
