#pragma once
// The broker's connections that are up, by handle. Handles are never reused, so a stale handle
// finds nothing instead of somebody else's connection. An exchange holds its connection, so that
// a close asked for meanwhile cannot delete it under the exchange. Locked: brokers on several
// threads share the one table.
#include <map>
#include <memory>
#include <mutex>

class BrokerConnection;

class ConnectionTable {
public:
    int add(std::shared_ptr<BrokerConnection> connection); // the new handle, above 0
    std::shared_ptr<BrokerConnection> find(int handle) const;
    // Removes the connection from the table and hands it over; nullptr when there is none.
    std::shared_ptr<BrokerConnection> take(int handle);

private:
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<BrokerConnection>> connections_;
    int lastHandle_ = 0;
};

// The process's one table.
ConnectionTable& connectionTable();
