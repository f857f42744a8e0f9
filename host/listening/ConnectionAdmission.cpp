#include "ConnectionAdmission.h"

#include <algorithm>

namespace tarvikhost {

ConnectionAdmission::Place::Place(Place&& other) noexcept
    : owner_(other.owner_), address_(std::move(other.address_)), evicted_(std::move(other.evicted_)),
      serving_(std::move(other.serving_)), session_(other.session_.load()) {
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

std::optional<ConnectionAdmission::Place>
ConnectionAdmission::admit(const std::string& address, const AdmissionLimits& limits, std::string* gaveWay) {
    auto evicted = std::make_shared<StopSignal>();
    auto serving = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    ++served_;
    if (!evicted->valid() || sessions_ >= limits.maxSessions) {
        ++refused_;
        return std::nullopt;
    }
    if (!limits.handshakesApart) {
        ++sessions_;
        return Place(*this, address, std::move(evicted), std::move(serving), true);
    }
    std::string evictedFrom;
    if (int(handshakes_.size()) >= std::max(1, limits.maxHandshakes))
        evictedFrom = evict(givingWay(address, std::max(1, limits.maxHandshakesPerAddress)));
    if (gaveWay)
        *gaveWay = evictedFrom;
    handshakes_.push_back({address, evicted, serving});
    ++handshakesByAddress_[address];
    return Place(*this, address, std::move(evicted), std::move(serving), false);
}

// The handshake that gives way to a newcomer from address when the places are full: the oldest
// of the newcomer's own address when that holds its share, else the oldest of any address that
// holds its share, else the oldest of all; of these, the oldest not being served when there is one.
ConnectionAdmission::Handshakes::iterator ConnectionAdmission::givingWay(const std::string& address, int share) {
    const auto oldest = [this](const auto& mayGiveWay) {
        const auto idle = std::find_if(handshakes_.begin(), handshakes_.end(), [&](const Handshake& handshake) {
            return mayGiveWay(handshake) && !*handshake.serving;
        });
        return idle != handshakes_.end() ? idle : std::find_if(handshakes_.begin(), handshakes_.end(), mayGiveWay);
    };
    const auto holdsShare = [&](const std::string& from) { return handshakesByAddress_[from] >= share; };
    if (holdsShare(address))
        return oldest([&](const Handshake& handshake) { return handshake.address == address; });
    const auto fromAShare = oldest([&](const Handshake& handshake) { return holdsShare(handshake.address); });
    return fromAShare != handshakes_.end() ? fromAShare : oldest([](const Handshake&) { return true; });
}

// Ends the handshake's waits and takes its place away; the address it came from.
std::string ConnectionAdmission::evict(Handshakes::iterator handshake) {
    handshake->evicted->fire();
    std::string address = std::move(handshake->address);
    if (--handshakesByAddress_[address] == 0)
        handshakesByAddress_.erase(address);
    handshakes_.erase(handshake);
    ++evicted_;
    return address;
}

// False when the handshake is no longer there: a newcomer took its place.
bool ConnectionAdmission::removeHandshake(const StopSignal& handshake) {
    const auto it = std::find_if(handshakes_.begin(), handshakes_.end(),
                                 [&](const Handshake& entry) { return entry.evicted.get() == &handshake; });
    if (it == handshakes_.end())
        return false;
    if (--handshakesByAddress_[it->address] == 0)
        handshakesByAddress_.erase(it->address);
    handshakes_.erase(it);
    return true;
}

void ConnectionAdmission::promote(Place& place) {
    std::lock_guard lock(mutex_);
    // A handshake that lost its place is on its way out and never becomes a session.
    if (!removeHandshake(*place.evicted_))
        return;
    ++sessions_;
    place.session_ = true;
}

void ConnectionAdmission::release(Place& place) {
    std::lock_guard lock(mutex_);
    if (place.session_)
        --sessions_;
    else
        removeHandshake(*place.evicted_);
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
