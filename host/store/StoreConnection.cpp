#include "StoreConnection.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace tarvikhost {

namespace {

// Qt makes its SQLite driver plugin once, in the thread that first asks for the driver; on
// Windows a worker thread that made it crashes as it ends. The thread that makes the first
// connection (the store's owner) asks first.
void loadDriverInThisThread() {
    static const bool loaded = [] {
        const QString name = QStringLiteral("tarvik-driver-load");
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        QSqlDatabase::removeDatabase(name);
        return true;
    }();
    (void)loaded;
}

} // namespace

StoreConnection::StoreConnection(const QString& namePrefix, const std::string& path,
                                 const std::function<void(QSqlDatabase&)>& prepare) {
    loadDriverInThisThread();
    static std::atomic<int> instances{0};
    name_ = namePrefix + QString::number(++instances);
    thread_.run([&] {
        try {
            db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
            db_.setDatabaseName(QString::fromStdString(path));
            if (!db_.open())
                throw HostStoreError("cannot open the database " + path + ": " +
                                     db_.lastError().text().toStdString());
            prepare(db_);
        } catch (...) {
            close();
            throw;
        }
    });
}

StoreConnection::~StoreConnection() {
    thread_.run([this] { close(); });
}

void StoreConnection::exec(const char* sql, const std::string& doing) const {
    QSqlQuery query(db_);
    if (!query.exec(QString::fromLatin1(sql)))
        throw HostStoreError("cannot " + doing + ": " + query.lastError().text().toStdString());
}

void StoreConnection::close() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

} // namespace tarvikhost
