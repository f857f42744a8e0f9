#include "ConnectionAdmission.h"

namespace tarvikhost {

ConnectionAdmission::Place::Place(Place&& other) noexcept
    : owner_(other.owner_), address_(std::move(other.address_)), session_(other.session_) {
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
    std::lock_guard lock(mutex_);
    ++served_;
    int& fromAddress = handshakesByAddress_[address];
    if (sessions_ >= limits.maxSessions || handshakes_ >= limits.maxHandshakes ||
        fromAddress >= limits.maxHandshakesPerAddress) {
        if (fromAddress == 0)
            handshakesByAddress_.erase(address);
        ++refused_;
        return std::nullopt;
    }
    ++fromAddress;
    ++handshakes_;
    return Place(*this, address);
}

void ConnectionAdmission::promote(Place& place) {
    std::lock_guard lock(mutex_);
    --handshakes_;
    if (--handshakesByAddress_[place.address_] == 0)
        handshakesByAddress_.erase(place.address_);
    ++sessions_;
    place.session_ = true;
}

void ConnectionAdmission::release(Place& place) {
    std::lock_guard lock(mutex_);
    if (place.session_) {
        --sessions_;
        return;
    }
    --handshakes_;
    if (--handshakesByAddress_[place.address_] == 0)
        handshakesByAddress_.erase(place.address_);
}

int ConnectionAdmission::served() const {
    std::lock_guard lock(mutex_);
    return served_;
}

int ConnectionAdmission::refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
}

int ConnectionAdmission::sessions() const {
    std::lock_guard lock(mutex_);
    return sessions_;
}

int ConnectionAdmission::handshakes() const {
    std::lock_guard lock(mutex_);
    return handshakes_;
}

void ConnectionAdmission::resetCounts() {
    std::lock_guard lock(mutex_);
    served_ = 0;
    refused_ = 0;
}

} // namespace tarvikhost
