#pragma once
// The process-wide list of connected brokers, keyed by Server ":" ListenerPort (letter case
// ignored, duplicates allowed). A connection is closed when the last broker that uses it lets go.
// Locked, as the connection table beneath it is, so that brokers of one process may connect and
// disconnect in threads of their own (one per session).
#include <string>

class TRPCBroker;

class BrokerConnections {
public:
    static std::string KeyOf(const TRPCBroker& broker);
    static void Add(TRPCBroker& broker);
    // Removes the broker's own entry; true when another broker still uses its connection.
    static bool Remove(const TRPCBroker& broker);
    // An entry for a call that borrows a broker's connection (CreateContext) under key; socket is
    // read for as long as the entry lasts.
    static void Add(const std::string& key, const void* holder, const int& socket);
    static bool Remove(const void* holder, int socket);
    static int Count(); // entries of all keys
};
