/*
 * Opens, uses and closes one SQLite connection on its own thread. The constructor and destructor
 * switch to that thread themselves. exec does not, so it must be called from inside a job given to
 * run.
 */
#include "StoreConnection.h"

#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace tarvikhost {

StoreConnection::StoreConnection(const QString& namePrefix, const std::string& path,
                                 const std::function<void(QSqlDatabase&)>& prepare) {
    // The counter keeps names distinct; adding a connection under a name in use would replace the
    // earlier one.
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
    // Releases the handle first, since Qt expects no open copies when a connection is removed.
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

} // namespace tarvikhost
