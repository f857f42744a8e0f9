#pragma once
// Single sign-on tokens: what the authentication proxy issues and only the host accepts. A token
// is signed with HMAC-SHA-256 under a key that the proxy and the host share, names the host
// (address and port) it was issued for, the account it speaks for, its kind, the time it was
// issued and a random nonce, so that the host can refuse it when forged, altered, expired,
// replayed or meant for another host. The text holds no "^", so it fits a "^"-delimited reply.
#include <QByteArray>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace sso {

constexpr std::int64_t kTokenLifetimeSeconds = 60;

enum class TokenKind {
    SignOn,  // signs the mapped account on ("ZNES SIGNON SETUP")
    Mapping, // maps the account to the user who signs on next ("ZNES TOKEN")
    Lookup,  // the proxy's own question whether the account is mapped
};

struct TokenClaims {
    TokenKind kind = TokenKind::SignOn;
    std::string account;
    std::string hostAddress;
    int hostPort = 0;
    std::int64_t issuedAt = 0; // seconds since the epoch
    std::string nonce;         // hex
};

// A key file that cannot be used: missing, readable by others than its owner, or too short.
class KeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the key from path. The file must be a regular file that only its owner may read or
// write, holding at least 32 characters (surrounding white space is dropped).
QByteArray loadKeyFile(const std::string& path);
// Writes a fresh random key to path, created with owner-only permissions; an existing file is
// refused. Throws KeyFileError.
void createKeyFile(const std::string& path);

std::string issueToken(const QByteArray& key, const TokenClaims& claims);
// A fresh nonce for issueToken.
std::string newNonce();

// The outcome of checking a token; reason is empty when it was accepted.
struct TokenCheck {
    TokenClaims claims;
    std::string reason;
    bool ok() const { return reason.empty(); }
};

// Checks signature, kind, the host it names and its age against now. Whether it was used before
// is the caller's to decide (by its nonce), since only the caller keeps that record.
// isThisHost tells whether an address and port name the host that checks.
TokenCheck checkToken(const QByteArray& key, const std::string& token, TokenKind expected,
                      const std::function<bool(const std::string&, int)>& isThisHost, std::int64_t now);

} // namespace sso
