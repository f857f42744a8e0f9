#include "BrokerConnections.h"

#include "Trpcb.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

// Who holds an entry (a broker, or a call borrowing its connection) and the handle it uses.
struct Holder {
    const void* id;
    const int* socket;
};

using ConnectionList = std::multimap<std::string, Holder, CaseInsensitiveLess>;

std::mutex listMutex;

ConnectionList& connectionList() {
    static ConnectionList list;
    return list;
}

} // namespace

std::string BrokerConnections::KeyOf(const TRPCBroker& broker) {
    return broker.Server() + ":" + std::to_string(broker.ListenerPort);
}

void BrokerConnections::Add(TRPCBroker& broker) {
    Add(KeyOf(broker), &broker, broker.Socket);
}

void BrokerConnections::Add(const std::string& key, const void* holder, const int& socket) {
    std::lock_guard lock(listMutex);
    connectionList().emplace(key, Holder{holder, &socket});
}

bool BrokerConnections::Remove(const TRPCBroker& broker) {
    return Remove(&broker, broker.Socket);
}

bool BrokerConnections::Remove(const void* holder, int socket) {
    std::lock_guard lock(listMutex);
    ConnectionList& list = connectionList();
    const auto own =
        std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second.id == holder; });
    if (own != list.end())
        list.erase(own);
    // Brokers that connected on their own to the same server each have their own connection,
    // and one borrowed under another spelling of the server is still the same: what keeps a
    // connection open is another broker that uses it.
    return socket != 0 && std::any_of(list.begin(), list.end(),
                                      [&](const auto& entry) { return *entry.second.socket == socket; });
}

int BrokerConnections::Count() {
    std::lock_guard lock(listMutex);
    return static_cast<int>(connectionList().size());
}
