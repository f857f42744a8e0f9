#pragma once
// Single sign-on through the authentication proxy: each proxy computer the host names is asked
// in turn for a token for this computer's account, on a worker thread while the wait window
// counts the seconds, and the user is signed on with the first token the host accepts.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class Iznesap1;
class TRPCBroker;

class EAuthProxyException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The proxy client of one attempt. The proxy object is obtained on first use, on the thread
// that uses it (the worker), and released with the client.
class TAPi {
public:
    TAPi(); // reads the remote proxies' port from the settings, on the creating thread
    ~TAPi();
    TAPi(const TAPi&) = delete;
    TAPi& operator=(const TAPi&) = delete;

    std::string HostAddress;
    int HostPort = 0;

    const std::string& APServer() const { return apServer_; }
    void setAPServer(const std::string& server); // disconnects first
    bool Connected() const { return connected_; }
    void SetConnected(bool value);
    Iznesap1& GetProxy();
    // The proxy's reply for HostAddress "," HostPort; failures as std::runtime_error.
    std::string RequestToken();

    // A local object when server names this computer, else one on server by remote activation
    // (TCP on remotePort). Throws EAuthProxyException.
    static std::unique_ptr<Iznesap1> ConnectProxy(const std::string& server, int remotePort);

private:
    std::unique_ptr<Iznesap1> proxy_;
    std::string apServer_;
    bool connected_ = false;
    int remotePort_;
};

// True when the computer's name equals, letter case aside, the first as many characters of
// server; an empty name names nothing.
bool namesThisComputer(const std::string& server, const std::string& computerName);
std::string thisComputerName(); // as the system reports it, at most 200 characters

// What single sign-on borrows from the sign-on window's module state for one sign-on.
struct SingleSignOnSession {
    TRPCBroker& broker; // the signing broker, its Results holding the "ZNS SIGNON SETUP" reply
    std::vector<std::string>& EssoErrors;
    std::string& MappingToken;
};

// How the attempt reaches what lies around it; tests and the GUI may replace any of these.
struct SingleSignOnHooks {
    std::function<std::string(const std::string& server)> addressOfServer;
    // Shows the host's introductory text after a single sign-on; none is asked for while empty.
    // The desktop tool shows it in the sign-on message window.
    std::function<void(const std::vector<std::string>& lines)> showIntroText;
};
SingleSignOnHooks& singleSignOnHooks();

// True when the user is not signed on and the sign-on window must be shown.
bool RunSingleSignOn(SingleSignOnSession& session);
bool TryProxySignon(SingleSignOnSession& session);
// Signs on with token through the broker; true on success, otherwise EAuthProxyException.
bool SignonWithToken(TRPCBroker& broker, const std::string& token);

// The mapping step after a typed sign-on: "ZNES TOKEN" with the mapping token, then an error or
// an information box with the outcome. A failed call throws, also when the broker only recorded it.
void MapAccount(TRPCBroker& broker, const std::string& mappingToken);

// The reply text of an attempt that got no answer in time.
std::string proxyTimeoutText(const std::string& apServer);
