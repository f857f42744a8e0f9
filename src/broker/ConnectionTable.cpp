/*
 * Maps integer handles to shared connections, each operation holding the mutex for its whole body.
 */
#include "ConnectionTable.h"

#include "WSockc.h"

int ConnectionTable::add(std::shared_ptr<BrokerConnection> connection) {
    std::lock_guard lock(mutex_);
    // Counts up before use, so the first handle is 1 and 0 stays free to mean no connection.
    const int handle = ++lastHandle_;
    connections_.emplace(handle, std::move(connection));
    return handle;
}

std::shared_ptr<BrokerConnection> ConnectionTable::find(int handle) const {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(handle);
    return it != connections_.end() ? it->second : nullptr;
}

std::shared_ptr<BrokerConnection> ConnectionTable::take(int handle) {
    std::lock_guard lock(mutex_);
    const auto it = connections_.find(handle);
    if (it == connections_.end())
        return nullptr;
    // Moved out before the erase, so the caller decides when the connection is released.
    std::shared_ptr<BrokerConnection> connection = std::move(it->second);
    connections_.erase(it);
    return connection;
}

ConnectionTable& connectionTable() {
    static ConnectionTable table;
    return table;
}
