#pragma once
// What single sign-on keeps in the host's database: which operating-system account is mapped to
// which user, and the nonces of the tokens already used, so that a token is accepted once. It
// opens its own connection to the database file that HostStore uses (WAL lets both write), served
// by a database thread of its own.
#include "StoreConnection.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvikhost {

class SsoStore {
public:
    // Throws HostStoreError when the database cannot be opened or prepared.
    explicit SsoStore(const std::string& path);
    ~SsoStore();
    SsoStore(const SsoStore&) = delete;
    SsoStore& operator=(const SsoStore&) = delete;

    std::optional<std::string> mappedUser(const std::string& account) const;
    bool mapAccount(const std::string& account, const std::string& userNumber);

    // Records a token's nonce; false when it was recorded before (a replay) or cannot be recorded.
    // Nonces older than keepSeconds are dropped, since their tokens have expired anyway.
    bool useNonce(const std::string& nonce, std::int64_t now, std::int64_t keepSeconds);

private:
    StoreConnection connection_;
};

} // namespace tarvikhost
