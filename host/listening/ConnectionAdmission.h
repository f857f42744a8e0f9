#pragma once
// Who may hold a connection to the host. Connections still in the handshake (before the
// call-back, and after it until the session signs on) have places of their own, apart from the
// places of signed-on sessions. A newcomer always gets a handshake place while older handshakes
// hold them: when all handshake places are taken, one gives way, chosen by each address's share
// (givingWay). An address that holds more than its share takes no place from another address,
// and clients that never sign on, from however many addresses, the newcomer's own included, keep
// a client out only by opening connections faster than it signs on.
#include "StopSignal.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarvikhost {

struct AdmissionLimits {
    // False for a server whose sessions need not sign on: a connection takes a session's place
    // from the start, and there are no handshake places.
    bool handshakesApart = true;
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

        // The connection has signed on: from a handshake place to a session place. Any thread.
        void becomeSession();
        bool isSession() const { return session_; }
        // Fires when a newcomer has taken this handshake's place: its waits end then.
        const StopSignal& evicted() const { return *evicted_; }
        // While a request of the connection is served, its handshake gives way only when every
        // other that may is being served too: a sign-on under way is not cut off.
        void setServing(bool serving) { serving_->store(serving); }

    private:
        friend class ConnectionAdmission;
        Place(ConnectionAdmission& owner, std::string address, std::shared_ptr<StopSignal> evicted,
              std::shared_ptr<std::atomic<bool>> serving, bool session)
            : owner_(&owner), address_(std::move(address)), evicted_(std::move(evicted)),
              serving_(std::move(serving)), session_(session) {}
        ConnectionAdmission* owner_;
        std::string address_;
        std::shared_ptr<StopSignal> evicted_;
        std::shared_ptr<std::atomic<bool>> serving_;
        std::atomic<bool> session_;
    };

    // A handshake place for a new connection from address; nothing only when the sessions are
    // full (or the system has no signal left for it). The address of a handshake that gave way
    // to it goes to gaveWay.
    std::optional<Place> admit(const std::string& address, const AdmissionLimits& limits,
                               std::string* gaveWay = nullptr);

    int served() const;  // connections asked for since the counts were reset
    int refused() const; // of these, refused
    int evicted() const; // handshakes whose place a newcomer took
    void resetCounts();

private:
    struct Handshake {
        std::string address;
        std::shared_ptr<StopSignal> evicted;
        std::shared_ptr<std::atomic<bool>> serving;
    };
    using Handshakes = std::deque<Handshake>; // oldest first

    Handshakes::iterator givingWay(const std::string& address, int share);
    std::string evict(Handshakes::iterator handshake);
    bool removeHandshake(const StopSignal& handshake);
    void release(Place& place);
    void promote(Place& place);

    mutable std::mutex mutex_;
    int sessions_ = 0;
    Handshakes handshakes_;
    std::map<std::string, int> handshakesByAddress_;
    int served_ = 0;
    int refused_ = 0;
    int evicted_ = 0;
};

} // namespace tarvikhost
