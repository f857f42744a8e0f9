#pragma once
// An SQLite connection on a database thread of its own: opened there when it is made, used there
// by every job, closed there when it goes. Qt allows a connection only in the thread that made it,
// while the host's handlers run on many threads.
#include "DatabaseThread.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>

namespace tarvikhost {

class HostStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class StoreConnection {
public:
    // Opens (or creates) the file under a connection name of its own made from namePrefix, then
    // runs prepare on the database thread. Throws HostStoreError when either fails; the
    // connection is then closed again.
    StoreConnection(const QString& namePrefix, const std::string& path,
                    const std::function<void(QSqlDatabase&)>& prepare);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Runs job on the database thread, where db() may be used, and waits for it.
    template <typename Job> auto run(Job job) const -> decltype(job()) { return thread_.run(std::move(job)); }
    // Queues job on the database thread without waiting for it; it must not throw.
    void post(std::function<void()> job) const { thread_.post(std::move(job)); }
    QSqlDatabase& db() const { return db_; }

    // Runs one statement; throws HostStoreError naming what was being done.
    void exec(const char* sql, const std::string& doing) const;

private:
    void close();

    mutable DatabaseThread thread_; // first: outlives the connection its jobs use
    QString name_;
    mutable QSqlDatabase db_;
};

} // namespace tarvikhost
