#pragma once
// What the proxy answers to one "GetToken ADDRESS,PORT" for an account: status 0 with a sign-on
// token when the host maps the account to a user, status 1 with a mapping token when it does
// not yet, a negative status with the reason otherwise. Pieces: status, text, token, account.
#include <QByteArray>

#include <functional>
#include <string>

class AuthProxyService {
public:
    // Asks the host at address and port whether the account is mapped, with a signed request;
    // throws with the reason when the host cannot be asked or refuses.
    using MappingQuery =
        std::function<bool(const std::string& address, int port, const std::string& request)>;

    AuthProxyService(QByteArray key, MappingQuery query);

    std::string answer(const std::string& requestLine, const std::string& account) const;

private:
    QByteArray key_;
    MappingQuery query_;
};

// The host's answer to "ZNES PROXY MAPPING" over the broker's transport, without a sign-on.
bool askHostForMapping(const std::string& address, int port, const std::string& request);
