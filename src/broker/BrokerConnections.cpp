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

using ConnectionList = std::multimap<std::string, const TRPCBroker*, CaseInsensitiveLess>;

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
    const std::string key = KeyOf(broker);
    std::lock_guard lock(listMutex);
    connectionList().emplace(key, &broker);
}

bool BrokerConnections::Remove(const TRPCBroker& broker) {
    std::lock_guard lock(listMutex);
    ConnectionList& list = connectionList();
    const auto own =
        std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.second == &broker; });
    if (own != list.end())
        list.erase(own);
    // Brokers that connected on their own to the same server each have their own connection,
    // and one borrowed under another spelling of the server is still the same: what keeps a
    // connection open is another broker that uses it.
    return broker.Socket != 0 && std::any_of(list.begin(), list.end(), [&](const auto& entry) {
               return entry.second->Socket == broker.Socket;
           });
}

int BrokerConnections::Count() {
    std::lock_guard lock(listMutex);
    return static_cast<int>(connectionList().size());
}
