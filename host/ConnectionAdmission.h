#pragma once
// Who may hold a connection to the host. Connections still in the handshake (before the
// call-back, and after it until the session signs on) have slots of their own, apart from the
// slots of signed-on sessions, and one address may hold only so many handshakes: clients that
// never sign on cannot take the places of those that do.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tarvikhost {

struct AdmissionLimits {
    int maxSessions = 0;             // signed-on sessions
    int maxHandshakes = 0;           // connections not signed on yet
    int maxHandshakesPerAddress = 0; // of these, from one address
};

class ConnectionAdmission {
public:
    // A place held by one connection, given back when it goes.
    class Place {
    public:
        Place(Place&& other) noexcept;
        Place& operator=(Place&&) = delete;
        Place(const Place&) = delete;
        Place& operator=(const Place&) = delete;
        ~Place();

        // The connection has signed on: from a handshake slot to a session slot.
        void becomeSession();
        bool isSession() const { return session_; }

    private:
        friend class ConnectionAdmission;
        Place(ConnectionAdmission& owner, std::string address)
            : owner_(&owner), address_(std::move(address)) {}
        ConnectionAdmission* owner_;
        std::string address_;
        bool session_ = false;
    };

    // A handshake place for a new connection from address; nothing when the sessions or the
    // handshakes are full, or the address holds its share of handshakes.
    std::optional<Place> admit(const std::string& address, const AdmissionLimits& limits);

    int served() const;  // connections asked for since the counts were reset
    int refused() const; // of these, refused
    int sessions() const;
    int handshakes() const;
    void resetCounts();

private:
    void release(Place& place);
    void promote(Place& place);

    mutable std::mutex mutex_;
    int sessions_ = 0;
    int handshakes_ = 0;
    std::map<std::string, int> handshakesByAddress_;
    int served_ = 0;
    int refused_ = 0;
};

} // namespace tarvikhost
