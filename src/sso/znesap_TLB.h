#pragma once
// The authentication proxy object: the one call the system makes on it, and its creation as a
// local object (the proxy on this computer, reached through the session's socket) or by remote
// activation (the proxy on another computer, reached over TCP on the port in our settings).
#include <memory>
#include <string>

// Broker setting (HKEY_LOCAL_MACHINE, under the broker's key) holding the TCP port of proxies on
// other computers.
constexpr char kAuthProxyPortValue[] = "AuthProxyPort";

class Iznesap1 {
public:
    virtual ~Iznesap1() = default;
    // "address,port" of the host in, the proxy's "^"-delimited reply out. A failure is raised
    // as an exception.
    virtual std::string GetToken(const std::string& hostAndPort) = 0;
};

class Coznesap1 {
public:
    // Both throw std::exception with the reason when the proxy cannot be reached.
    static std::unique_ptr<Iznesap1> Create();
    static std::unique_ptr<Iznesap1> CreateRemote(const std::string& server, int port);
};

// The port of remote proxies from the settings; the default when it is missing or not a number.
int AuthProxyPort();
