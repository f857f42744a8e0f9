/*
 * Issues and checks signed text tokens of the form prefix.payload.signature, and reads and creates
 * the key file behind them. issueToken joins the claims into LF-separated fields and signs those
 * bytes; checkToken recomputes the signature before it parses the payload, then compares kind,
 * host and age. payloadOf and parsePayload must agree on the number and order of the fields, or
 * issued tokens would be refused.
 */
#include "SsoToken.h"

#include "Files.h"
#include "PortText.h"
#include "RandomBytes.h"

#include <QFile>
#include <QMessageAuthenticationCode>

namespace sso {

namespace {

constexpr char kPrefix[] = "TKN1";
constexpr int kMinimumKeyLength = 32;
// This alphabet without padding contains no ".", so the dots in a token are only the two that
// issueToken puts between its parts.
const QByteArray::Base64Options kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

const char* kindName(TokenKind kind) {
    switch (kind) {
    case TokenKind::SignOn:
        return "signon";
    case TokenKind::Mapping:
        return "mapping";
    case TokenKind::Lookup:
        return "lookup";
    }
    return "";
}

QByteArray mac(const QByteArray& key, const QByteArray& payload) {
    return QMessageAuthenticationCode::hash(payload, key, QCryptographicHash::Sha256);
}

// Compares in time that does not depend on where the texts differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // Differing bits are gathered with OR over the whole length, so a single mismatch anywhere
    // leaves a nonzero result and no byte ends the loop early.
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QByteArray payloadOf(const TokenClaims& c) {
    const std::string text = std::string(kindName(c.kind)) + "\n" + c.account + "\n" + c.hostAddress + "\n" +
                             std::to_string(c.hostPort) + "\n" + std::to_string(c.issuedAt) + "\n" + c.nonce;
    return QByteArray::fromStdString(text);
}

bool parsePayload(const QByteArray& payload, TokenClaims& claims, std::string& kind) {
    const QList<QByteArray> fields = payload.split('\n');
    // The count must be exactly six. An LF inside the account or another text would add a field,
    // so such a payload is refused even when its signature matches.
    if (fields.size() != 6)
        return false;
    bool timeOk = false;
    kind = fields[0].toStdString();
    claims.account = fields[1].toStdString();
    claims.hostAddress = fields[2].toStdString();
    const std::optional<int> port = portFromText(fields[3].toStdString());
    // An unreadable port is stored as 0, but the return below still refuses the payload.
    claims.hostPort = port.value_or(0);
    claims.issuedAt = fields[4].toLongLong(&timeOk);
    claims.nonce = fields[5].toStdString();
    return port && timeOk && !claims.account.empty() && !claims.nonce.empty();
}

} // namespace

QByteArray loadKeyFile(const std::string& path) {
    const os::EntryFacts info = os::targetFacts(path);
    if (!info.exists)
        throw KeyFileError("cannot read the key file " + path + ": No such file or directory");
    if (!info.isRegular)
        throw KeyFileError("the key file " + path + " is not a regular file");
    if (info.othersMayAccess)
        throw KeyFileError(
            "the key file " + path +
            " may be read or written by others than its owner; make it owner-only (chmod 600)");
    if (info.owner != os::currentAccount())
        throw KeyFileError("the key file " + path + " belongs to another account");
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw KeyFileError("cannot read the key file " + path + ": " + file.errorString().toStdString());
    // Trimming drops the newline that createKeyFile writes. The key is the file's text itself: hex
    // digits are not decoded back into bytes.
    const QByteArray key = file.readAll().trimmed();
    if (key.size() < kMinimumKeyLength)
        throw KeyFileError("the key file " + path + " holds fewer than " + std::to_string(kMinimumKeyLength) +
                           " characters");
    return key;
}

void createKeyFile(const std::string& path) {
    // 32 random bytes become 64 hex digits, well above the minimum that loadKeyFile demands.
    const Result<void> created = os::createSecretFile(path, (randomBytes(32).toHex() + "\n").toStdString());
    if (!created)
        throw KeyFileError("cannot create the key file: " + created.reason());
}

std::string newNonce() {
    return randomBytes(16).toHex().toStdString();
}

std::string issueToken(const QByteArray& key, const TokenClaims& claims) {
    const QByteArray payload = payloadOf(claims);
    return std::string(kPrefix) + "." + payload.toBase64(kBase64).toStdString() + "." +
           mac(key, payload).toBase64(kBase64).toStdString();
}

TokenCheck checkToken(const QByteArray& key, const std::string& token, TokenKind expected,
                      const std::function<bool(const std::string&, int)>& isThisHost, std::int64_t now) {
    TokenCheck check;
    const QList<QByteArray> parts = QByteArray::fromStdString(token).split('.');
    if (parts.size() != 3 || parts[0] != kPrefix) {
        check.reason = "the token is malformed";
        return check;
    }
    const auto payload = QByteArray::fromBase64Encoding(parts[1], kBase64);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], kBase64);
    // The signature covers the decoded payload, not its Base64 text. It is compared before
    // parsing, so claims are only read from bytes signed with this key.
    if (!payload || !signature || !sameBytes(*signature, mac(key, *payload))) {
        check.reason = "the token's signature is not valid";
        return check;
    }
    std::string kind;
    // From here on check.claims is filled even when the token is refused below, so a caller must
    // test ok() before using it.
    if (!parsePayload(*payload, check.claims, kind)) {
        check.reason = "the token is malformed";
        return check;
    }
    // The first test that fails gives the reason. The age test tolerates an issuer's clock up to 5
    // seconds ahead: a token issued at 1000 passes from 995 to 1060, both ends included.
    if (kind != kindName(expected))
        check.reason = "the token is not meant for this step";
    else if (!isThisHost(check.claims.hostAddress, check.claims.hostPort))
        check.reason = "the token was issued for another host";
    else if (now < check.claims.issuedAt - 5 || now > check.claims.issuedAt + kTokenLifetimeSeconds)
        check.reason = "the token has expired";
    return check;
}

} // namespace sso
