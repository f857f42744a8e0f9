/*
 * Keeps two things for single sign-on in SQLite: which user an account belongs to, and which
 * nonces have been used. All database work, from opening to closing, goes through thread_.run,
 * since Qt allows a connection to be used only in the thread that created it. The tables are
 * created on opening when absent, so the same file can serve other stores as well.
 */
#include "SsoStore.h"

#include "HostStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <atomic>

namespace tarvikhost {

namespace {

// Latin-1 maps each byte to one character, so different byte strings stay different as keys.
QString text(const std::string& value) {
    return QString::fromLatin1(value.data(), int(value.size()));
}

} // namespace

SsoStore::SsoStore(const std::string& path) {
    static std::atomic<int> instances{0};
    // Qt registers connections by name for the whole process, and a repeated name would replace
    // the earlier connection. The counter gives each instance its own.
    connectionName_ = QStringLiteral("tarvik-host-sso-%1").arg(++instances);
    thread_.run([&] {
        try {
            open(path);
        } catch (...) {
            // The destructor does not run when a constructor throws, so the half-opened connection
            // has to be removed here.
            close();
            throw;
        }
    });
}

SsoStore::~SsoStore() {
    thread_.run([this] { close(); });
}

void SsoStore::open(const std::string& path) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
    db_.setDatabaseName(QString::fromStdString(path));
    if (!db_.open())
        throw HostStoreError("cannot open the database " + path + ": " +
                             db_.lastError().text().toStdString());
    // SimulatedHost opens the same file through HostStore too, so a lock held by the other
    // connection is waited for up to 5 seconds before a statement fails.
    for (const char* sql : {"PRAGMA busy_timeout=5000",
                            "CREATE TABLE IF NOT EXISTS sso_mappings (account TEXT PRIMARY KEY,"
                            " user_number TEXT NOT NULL)",
                            "CREATE TABLE IF NOT EXISTS sso_used_nonces (nonce TEXT PRIMARY KEY,"
                            " used_at INTEGER NOT NULL)"}) {
        QSqlQuery query(db_);
        if (!query.exec(QString::fromLatin1(sql)))
            throw HostStoreError("cannot prepare the database " + path + ": " +
                                 query.lastError().text().toStdString());
    }
}

void SsoStore::close() {
    db_.close();
    // The member has to let go of the connection first; Qt warns about removing one that is still
    // in use.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName_);
}

std::optional<std::string> SsoStore::mappedUser(const std::string& account) const {
    return thread_.run([&]() -> std::optional<std::string> {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("SELECT user_number FROM sso_mappings WHERE account = ?"));
        query.addBindValue(text(account));
        // A failed query and an account without a mapping look the same to the caller: no user.
        if (!query.exec() || !query.next())
            return std::nullopt;
        return query.value(0).toString().toStdString();
    });
}

bool SsoStore::mapAccount(const std::string& account, const std::string& userNumber) {
    return thread_.run([&] {
        QSqlQuery query(db_);
        // An account has one user at a time: mapping it to 10 and later to 11 leaves a single row
        // with 11.
        query.prepare(
            QStringLiteral("INSERT INTO sso_mappings (account, user_number) VALUES (?, ?)"
                           " ON CONFLICT (account) DO UPDATE SET user_number = excluded.user_number"));
        query.addBindValue(text(account));
        query.addBindValue(text(userNumber));
        return query.exec();
    });
}

// Checks and records in one insert, so two uses of a nonce cannot both succeed. Any other database
// failure also gives false, which refuses the nonce.
bool SsoStore::useNonce(const std::string& nonce, std::int64_t now, std::int64_t keepSeconds) {
    return thread_.run([&] {
        QSqlQuery prune(db_);
        prune.prepare(QStringLiteral("DELETE FROM sso_used_nonces WHERE used_at < ?"));
        // With now at 1000 and keepSeconds at 300, rows older than 700 go and one from exactly 700
        // stays. A pruned nonce would be accepted again, so keepSeconds has to cover the whole
        // time a nonce can still be presented.
        prune.addBindValue(qint64(now - keepSeconds));
        prune.exec();
        QSqlQuery insert(db_);
        insert.prepare(QStringLiteral("INSERT INTO sso_used_nonces (nonce, used_at) VALUES (?, ?)"));
        insert.addBindValue(text(nonce));
        insert.addBindValue(qint64(now));
        return insert.exec(); // the primary key refuses a nonce seen before
    });
}

} // namespace tarvikhost
