/*
 * Counts and limits the connections under one mutex. admit() hands out a Place, which
 * becomeSession() moves from the handshakes to the sessions and whose destructor gives it back.
 * Each handshake is known by its stop signal, shared between its Place and the per-address queue,
 * so an evicted one is recognised by its absence from the queue. handshakes_ must equal the total
 * length of those queues.
 */
#include "ConnectionAdmission.h"

#include <algorithm>

namespace tarvikhost {

ConnectionAdmission::Place::Place(Place&& other) noexcept
    : owner_(other.owner_), address_(std::move(other.address_)), evicted_(std::move(other.evicted_)),
      session_(other.session_.load()) {
    // Only one Place may give the place back. This also matters inside admit(), where the
    // moved-from temporary dies with the mutex still held: with an owner it would call release()
    // and lock the mutex again.
    other.owner_ = nullptr;
}

ConnectionAdmission::Place::~Place() {
    if (owner_)
        owner_->release(*this);
}

void ConnectionAdmission::Place::becomeSession() {
    if (owner_ && !session_)
        owner_->promote(*this);
}

std::optional<ConnectionAdmission::Place> ConnectionAdmission::admit(const std::string& address,
                                                                     const AdmissionLimits& limits) {
    auto evicted = std::make_shared<StopSignal>();
    std::lock_guard lock(mutex_);
    ++served_;
    const auto held = handshakesByAddress_.find(address);
    const int fromAddress = held != handshakesByAddress_.end() ? int(held->second.size()) : 0;
    if (!limits.handshakesApart) {
        if (!evicted->valid() || sessions_ >= limits.maxSessions) {
            ++refused_;
            return std::nullopt;
        }
        ++sessions_;
        return Place(*this, address, std::move(evicted), true);
    }
    // Eviction stands last because it changes state: a newcomer refused for another reason must
    // not cost anyone a place.
    const bool admitted = evicted->valid() && sessions_ < limits.maxSessions &&
                          fromAddress < limits.maxHandshakesPerAddress &&
                          (handshakes_ < limits.maxHandshakes || evictForNewcomer(address));
    if (!admitted) {
        ++refused_;
        return std::nullopt;
    }
    handshakesByAddress_[address].push_back(evicted);
    ++handshakes_;
    return Place(*this, address, std::move(evicted), false);
}

// The oldest handshake of the address that holds the most, when it holds more than the
// newcomer's address would after admitting it.
bool ConnectionAdmission::evictForNewcomer(const std::string& address) {
    const auto most =
        std::max_element(handshakesByAddress_.begin(), handshakesByAddress_.end(),
                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    const auto newcomer = handshakesByAddress_.find(address);
    const std::size_t newcomerHolds = newcomer != handshakesByAddress_.end() ? newcomer->second.size() : 0;
    // Holding 3, a newcomer would reach 4, so the largest holder needs at least 5 to lose one.
    // With 4 against 3 the two would merely swap roles and could evict each other in turn.
    if (most == handshakesByAddress_.end() || most->second.size() <= newcomerHolds + 1)
        return false;
    // Fire before pop_front, which drops the queue's reference to the signal. The evicted Place
    // still holds its own.
    most->second.front()->fire();
    most->second.pop_front();
    // Empty queues are erased, so the map keeps only addresses with a handshake open.
    if (most->second.empty())
        handshakesByAddress_.erase(most);
    --handshakes_;
    ++evicted_;
    return true;
}

// False when the handshake is no longer there: a newcomer took its place.
bool ConnectionAdmission::removeHandshake(const std::string& address, const StopSignal& handshake) {
    const auto held = handshakesByAddress_.find(address);
    if (held == handshakesByAddress_.end())
        return false;
    Handshakes& list = held->second;
    // Matches by the signal's identity, since handshakes from one address are otherwise alike.
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.get() == &handshake; });
    if (it == list.end())
        return false;
    list.erase(it);
    if (list.empty())
        handshakesByAddress_.erase(held);
    --handshakes_;
    return true;
}

void ConnectionAdmission::promote(Place& place) {
    std::lock_guard lock(mutex_);
    // A handshake that lost its place is on its way out and never becomes a session.
    if (!removeHandshake(place.address_, *place.evicted_))
        return;
    ++sessions_;
    place.session_ = true;
}

void ConnectionAdmission::release(Place& place) {
    std::lock_guard lock(mutex_);
    if (place.session_)
        --sessions_;
    else
        removeHandshake(place.address_, *place.evicted_);
}

int ConnectionAdmission::served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

int ConnectionAdmission::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

int ConnectionAdmission::evicted() const {
    std::lock_guard lock(mutex_);
    return evicted_;
}

void ConnectionAdmission::resetCounts() {
    std::lock_guard lock(mutex_);
    served_ = 0;
    refused_ = 0;
    evicted_ = 0;
}

} // namespace tarvikhost
