// tarvik-authproxy: the authentication proxy. Listens on a Unix-domain socket of the user's
// session, where the kernel names the account that asks, and answers each "GetToken
// ADDRESS,PORT" for that account with a token signed with the key it shares with the host.
// Requests over TCP name no caller; they are served only with --insecure-remote-account, which
// answers them for a fixed account and is meant for tests.
#include "AuthProxyLink.h"
#include "AuthProxyService.h"
#include "SsoToken.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iostream>
#include <vector>

namespace {

using namespace std::chrono_literals;

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}

[[noreturn]] void fail(const std::string& message, int code = 1) {
    std::cerr << "tarvik-authproxy: " << message << "\n";
    std::exit(code);
}

std::string accountOfUid(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : std::string();
}

// The account the kernel names for the other end of a Unix-domain connection.
std::string peerAccount(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return {};
    return accountOfUid(credentials.uid);
}

int listenLocal(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        fail("no socket path: set XDG_RUNTIME_DIR or give --socket", 2);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by a proxy that is gone is replaced; one that answers is not.
    try {
        sso::Link::connectLocal(path);
        fail("another proxy already listens on " + path);
    } catch (const sso::LinkError&) {
        ::unlink(path.c_str());
    }
    const mode_t old = ::umask(0077); // only this account may connect
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd, 16) != 0)
        fail("cannot listen on " + path + ": " + std::strerror(errno));
    return fd;
}

int listenTcp(const std::string& host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        fail("--tcp-listen expects a dotted IPv4 address", 2);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
        fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno));
    return fd;
}

void serve(int client, const std::string& account, const AuthProxyService& service) {
    sso::Link link(client);
    try {
        const std::optional<std::string> request = link.readLine(5s);
        if (!request)
            return;
        const std::string reply = service.answer(*request, account);
        // The status only: the reply holds a token, which is never written anywhere else.
        std::cerr << "tarvik-authproxy: answered with status " << reply.substr(0, reply.find('^')) << "\n";
        link.writeLine(reply, 5s);
    } catch (const sso::LinkError& e) {
        std::cerr << "tarvik-authproxy: " << e.what() << "\n";
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-authproxy"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVIK_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The Tarvik authentication proxy."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOptions({
        {QStringLiteral("key"), QStringLiteral("The key shared with the host (owner-only file)."),
         QStringLiteral("FILE")},
        {QStringLiteral("new-key"), QStringLiteral("Create a fresh owner-only key file and stop."),
         QStringLiteral("FILE")},
        {QStringLiteral("socket"),
         QStringLiteral("Unix-domain socket (default XDG_RUNTIME_DIR/tarvik-authproxy.socket)."),
         QStringLiteral("PATH")},
        {QStringLiteral("tcp-port"), QStringLiteral("Also listen on this TCP port (0 picks one)."),
         QStringLiteral("N")},
        {QStringLiteral("tcp-listen"), QStringLiteral("Address for --tcp-port (default 127.0.0.1)."),
         QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("insecure-remote-account"),
         QStringLiteral("For tests only: answer TCP requests, which name no caller, for ACCOUNT."),
         QStringLiteral("ACCOUNT")},
    });
    options.process(app);

    try {
        if (options.isSet(QStringLiteral("new-key"))) {
            sso::createKeyFile(options.value(QStringLiteral("new-key")).toStdString());
            return 0;
        }
        if (!options.isSet(QStringLiteral("key")))
            fail("--key FILE is required", 2);
        const AuthProxyService service(sso::loadKeyFile(options.value(QStringLiteral("key")).toStdString()),
                                       askHostForMapping);
        const std::string socketPath = options.isSet(QStringLiteral("socket"))
                                           ? options.value(QStringLiteral("socket")).toStdString()
                                           : sso::localProxySocketPath();
        std::vector<pollfd> listeners{{listenLocal(socketPath), POLLIN, 0}};
        std::string remoteAccount;
        if (options.isSet(QStringLiteral("tcp-port"))) {
            remoteAccount = options.value(QStringLiteral("insecure-remote-account")).toStdString();
            if (remoteAccount.empty())
                fail("--tcp-port needs --insecure-remote-account: TCP does not name the caller", 2);
            bool ok = false;
            const int port = options.value(QStringLiteral("tcp-port")).toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                fail("--tcp-port expects a number from 0 to 65535", 2);
            listeners.push_back(
                {listenTcp(options.value(QStringLiteral("tcp-listen")).toStdString(), port), POLLIN, 0});
            sockaddr_in bound{};
            socklen_t length = sizeof bound;
            ::getsockname(listeners.back().fd, reinterpret_cast<sockaddr*>(&bound), &length);
            std::cout << "tarvik-authproxy tcp port " << ntohs(bound.sin_port) << std::endl;
        }
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, nullptr);
        ::sigaction(SIGTERM, &action, nullptr);
        std::cout << "tarvik-authproxy listening on " << socketPath << std::endl;

        while (!stopRequested) {
            if (::poll(listeners.data(), listeners.size(), -1) < 0 && errno != EINTR)
                fail(std::string("poll failed: ") + std::strerror(errno));
            for (std::size_t i = 0; i < listeners.size(); ++i) {
                if (!(listeners[i].revents & POLLIN))
                    continue;
                const int client = ::accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client >= 0)
                    serve(client, i == 0 ? peerAccount(client) : remoteAccount, service);
            }
        }
        ::unlink(socketPath.c_str());
        std::cerr << "tarvik-authproxy: stopped\n";
    } catch (const sso::KeyFileError& e) {
        fail(e.what());
    }
    return 0;
}
