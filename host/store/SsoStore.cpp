/*
 * Keeps two SQLite tables: which user number an account maps to, and which nonces have been used.
 * The constructor creates the tables while the connection opens, and the methods then run their
 * SQL through connection_.run and hand back its result. Once the store is open, a failed statement
 * shows up as an empty or false result, not as a HostStoreError.
 */
#include "SsoStore.h"

#include "HostStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tarvikhost {

namespace {

// Maps each byte to one character, so different byte strings stay different keys.
QString text(const std::string& value) {
    return QString::fromLatin1(value.data(), int(value.size()));
}

} // namespace

SsoStore::SsoStore(const std::string& path)
    : connection_(QStringLiteral("tarvik-host-sso-"), path, [&path](QSqlDatabase& db) {
          // The timeout comes first, so that creating the tables already waits up to 5 seconds for
          // another connection's lock.
          for (const char* sql : {"PRAGMA busy_timeout=5000",
                                  "CREATE TABLE IF NOT EXISTS sso_mappings (account TEXT PRIMARY KEY,"
                                  " user_number TEXT NOT NULL)",
                                  "CREATE TABLE IF NOT EXISTS sso_used_nonces (nonce TEXT PRIMARY KEY,"
                                  " used_at INTEGER NOT NULL)"}) {
              QSqlQuery query(db);
              if (!query.exec(QString::fromLatin1(sql)))
                  throw HostStoreError("cannot prepare the database " + path + ": " +
                                       query.lastError().text().toStdString());
          }
      }) {}

SsoStore::~SsoStore() = default;

std::optional<std::string> SsoStore::mappedUser(const std::string& account) const {
    return connection_.run([&]() -> std::optional<std::string> {
        QSqlQuery query(connection_.db());
        query.prepare(QStringLiteral("SELECT user_number FROM sso_mappings WHERE account = ?"));
        query.addBindValue(text(account));
        // An unknown account and a failed query look the same to the caller.
        if (!query.exec() || !query.next())
            return std::nullopt;
        return query.value(0).toString().toStdString();
    });
}

// The account is the primary key, so mapping it again replaces its user number.
bool SsoStore::mapAccount(const std::string& account, const std::string& userNumber) {
    return connection_.run([&] {
        QSqlQuery query(connection_.db());
        query.prepare(
            QStringLiteral("INSERT INTO sso_mappings (account, user_number) VALUES (?, ?)"
                           " ON CONFLICT (account) DO UPDATE SET user_number = excluded.user_number"));
        query.addBindValue(text(account));
        query.addBindValue(text(userNumber));
        return query.exec();
    });
}

// The insert is itself the check, so two calls with the same nonce cannot both get true. False can
// also mean that the database failed.
bool SsoStore::useNonce(const std::string& nonce, std::int64_t now, std::int64_t keepSeconds) {
    return connection_.run([&] {
        QSqlQuery prune(connection_.db());
        prune.prepare(QStringLiteral("DELETE FROM sso_used_nonces WHERE used_at < ?"));
        // With now 1000 and keepSeconds 300, rows before 700 go and one at 700 stays.
        prune.addBindValue(qint64(now - keepSeconds));
        prune.exec();
        QSqlQuery insert(connection_.db());
        insert.prepare(QStringLiteral("INSERT INTO sso_used_nonces (nonce, used_at) VALUES (?, ?)"));
        insert.addBindValue(text(nonce));
        insert.addBindValue(qint64(now));
        return insert.exec(); // the primary key refuses a nonce seen before
    });
}

} // namespace tarvikhost
