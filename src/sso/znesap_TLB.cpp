/*
 * Talks to the authentication proxy over a link that is either a local socket or a TCP connection.
 * Both factory methods connect first and then move the open link into a ProxyConnection, which
 * owns it until the proxy object is destroyed. GetToken sends one command line and blocks for one
 * reply line.
 */
#include "znesap_TLB.h"

#include "AuthProxyLink.h"
#include "Kqmut1.h"
#include "PortText.h"
#include "Trpcb.h"

#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// An abandoned attempt's worker ends at the latest after this, even when a proxy never answers.
constexpr auto kReplyLimit = 30s;
// Bounds both the TCP connect and the sending of the command; the local connect is given no limit.
constexpr auto kConnectLimit = 10s;

class ProxyConnection : public Iznesap1 {
public:
    explicit ProxyConnection(sso::Link link) : link_(std::move(link)) {}

    std::string GetToken(const std::string& hostAndPort) override {
        link_.writeLine(sso::kGetTokenCommand + hostAndPort, kConnectLimit);
        const std::optional<std::string> reply = link_.readLine(kReplyLimit);
        // Only a missing reply throws; an empty line counts as an answer and is returned.
        if (!reply)
            throw std::runtime_error("The AuthProxy closed the connection without an answer");
        return *reply;
    }

private:
    sso::Link link_;
};

} // namespace

std::unique_ptr<Iznesap1> Coznesap1::Create() {
    return std::make_unique<ProxyConnection>(sso::Link::connectLocal(sso::localProxySocketPath()));
}

std::unique_ptr<Iznesap1> Coznesap1::CreateRemote(const std::string& server, int port) {
    return std::make_unique<ProxyConnection>(sso::Link::connectTcp(server, port, kConnectLimit));
}

int AuthProxyPort() {
    return portFromText(RegistryReadString(RootKey::LocalMachine, kBrokerRegistryKey, kAuthProxyPortValue))
        .value_or(sso::kDefaultProxyPort);
}
