// tarvik-authproxy: the authentication proxy. Listens on a Unix-domain socket of the user's
// session, where the kernel names the account that asks, and answers each "GetToken
// ADDRESS,PORT" for that account with a token signed with the key it shares with the host.
// Requests over TCP name no caller; they are served only with --insecure-remote-account, which
// answers them for a fixed account and is meant for tests.
#include "AuthProxyLink.h"
#include "AuthProxyService.h"
#include "CommandLine.h"
#include "CoreDumps.h"
#include "SsoToken.h"

#include "LocalAccount.h"
#include "PortText.h"
#include "Socket.h"
#include "StopRequests.h"
#include "StopSignal.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

StopSignal* stopOnSignal = nullptr;
void onSignal(int) {
    stopOnSignal->fire();
}

[[noreturn]] void fail(const std::string& message, int code = 1) {
    std::cerr << "tarvik-authproxy: " << message << "\n";
    std::exit(code);
}

std::string socketError() {
    return "socket error " + std::to_string(lastSocketError()) + " " + winSockCodeName(lastSocketError());
}

// Takes the session's socket path. Nothing is removed or replaced in a folder that another
// account owns or can write, where the file at the path may be someone else's; a socket file
// left by a proxy of ours that is gone is replaced, one that answers is not, and nothing that
// is not a socket is ever removed.
std::unique_ptr<LocalSocket> listenLocal(const std::string& path) {
    if (path.empty())
        fail("no socket path: set XDG_RUNTIME_DIR or give --socket", 2);
    if (const std::string problem = sso::socketFolderProblem(path); !problem.empty())
        fail("refused to listen on " + path + ": " + problem);
    const FileStatus existing = fileStatus(path);
    if (existing.exists && !existing.isSocket)
        fail(path + " exists and is not a socket; it is left as it is");
    if (existing.exists && existing.owner != currentAccountId())
        fail(path + " belongs to another account; it is left as it is");
    if (existing.exists) {
        try {
            sso::Link::connectLocal(path);
            fail("another proxy already listens on " + path);
        } catch (const sso::LinkError&) {
            std::remove(path.c_str());
        }
    }
    auto listener = std::make_unique<LocalSocket>();
    if (!listener->create() || !listener->bind(path) || !listener->listen(16))
        fail("cannot listen on " + path + ": " + socketError());
    return listener;
}

std::unique_ptr<TcpSocket> listenTcp(const std::string& host, int port, std::uint16_t& boundPort) {
    auto listener = std::make_unique<TcpSocket>();
    std::string boundAddress;
    if (!listener->create() || !listener->setReuseAddress())
        fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + socketError());
    if (!listener->bind(host, static_cast<std::uint16_t>(port))) {
        if (lastSocketError() == WinSockCode::InvalidArgument)
            fail("--tcp-listen expects a dotted IPv4 address", 2);
        fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + socketError());
    }
    if (!listener->listen(16) || !listener->localAddress(boundAddress, boundPort))
        fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + socketError());
    return listener;
}

void serve(std::unique_ptr<StreamSocket> client, const std::string& account,
           const AuthProxyService& service) {
    sso::Link link(std::move(client));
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

// The account the kernel names for the caller on the session's socket; empty when none.
std::string callerAccount(const LocalSocket& client) {
    std::uint32_t id = 0;
    return client.peerAccount(id) ? accountName(id) : std::string();
}

const char kUsage[] = QT_TRANSLATE_NOOP(
    "Usage",
    "Usage: tarvik-authproxy [--key FILE] [--socket PATH] [--tcp-port N --insecure-remote-account ACCOUNT]\n"
    "       tarvik-authproxy --new-key FILE\n"
    "The Tarvik authentication proxy: answers each \"GetToken ADDRESS,PORT\" line on its socket\n"
    "with one line, a token for the account that asks, signed with the key shared with the host.\n"
    "\n"
    "Options:\n");

const char kTail[] = QT_TRANSLATE_NOOP(
    "Usage", "\n"
             "Exit status: 0 stopped by SIGINT or SIGTERM, or the key file was made; 1 the key cannot be\n"
             "read or the socket cannot be listened on; 2 usage error.\n");

struct ProxyOptions {
    std::string key;
    std::string newKey;
    std::string socket;
    std::optional<int> tcpPort;
    std::string tcpListen = "127.0.0.1";
    std::string remoteAccount;
    StandardRequests requests;
};

OptionHandler setText(std::string& target) {
    return [&target](const std::string& value, std::string&) {
        target = value;
        return true;
    };
}

std::vector<OptionRow> proxyOptionRows(ProxyOptions& o) {
    std::vector<OptionRow> rows{
        {0, "key", "FILE",
         QT_TRANSLATE_NOOP("Options", "the key shared with the host, an owner-only file\n(default "
                                      "$XDG_CONFIG_HOME/tarvik/authproxy.key)"),
         setText(o.key)},
        {0, "new-key", "FILE", QT_TRANSLATE_NOOP("Options", "create a fresh owner-only key file and stop"),
         setText(o.newKey)},
        {0, "socket", "PATH",
         QT_TRANSLATE_NOOP("Options",
                           "Unix-domain socket (default $XDG_RUNTIME_DIR/tarvik-authproxy.socket)"),
         setText(o.socket)},
        {0, "tcp-port", "N", QT_TRANSLATE_NOOP("Options", "also listen on this TCP port (0 picks one)"),
         [&o](const std::string& value, std::string& error) {
             o.tcpPort = portFromText(value, 0);
             if (!o.tcpPort)
                 error = ourtext::translate("Errors", "--tcp-port expects a number from 0 to 65535");
             return o.tcpPort.has_value();
         }},
        {0, "tcp-listen", "ADDRESS",
         QT_TRANSLATE_NOOP("Options", "address for --tcp-port (default 127.0.0.1)"), setText(o.tcpListen)},
        {0, "insecure-remote-account", "ACCOUNT",
         QT_TRANSLATE_NOOP("Options",
                           "for tests only: answer TCP requests, which name no caller, for ACCOUNT"),
         setText(o.remoteAccount)},
    };
    for (OptionRow& row : standardOptionRows(o.requests))
        rows.push_back(std::move(row));
    return rows;
}

} // namespace

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    ProxyOptions proxy;
    CommandLine commandLine("tarvik-authproxy", proxyOptionRows(proxy));
    if (!commandLine.parse(argc, argv))
        return commandLine.reportUsageError();
    if (proxy.requests.help) {
        std::cout << ourtext::translate("Usage", kUsage) << commandLine.optionsHelp()
                  << ourtext::translate("Usage", kTail);
        return 0;
    }
    if (proxy.requests.version) {
        std::cout << "tarvik-authproxy " TARVIK_VERSION "\n";
        return 0;
    }
    if (!commandLine.operands().empty())
        return commandLine.reportUsageError(ourtext::arg(
            ourtext::translate("Errors", "unexpected argument '%1'"), {commandLine.operands().front()}));
    if (proxy.tcpPort && proxy.remoteAccount.empty())
        return commandLine.reportUsageError(ourtext::translate(
            "Errors", "--tcp-port needs --insecure-remote-account: TCP does not name the caller"));
    QCoreApplication app(argc, argv);
    // The user's own key, where the session's unit and autostart entry expect it.
    if (proxy.key.empty())
        proxy.key = (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/tarvik/authproxy.key"))
                        .toLocal8Bit()
                        .toStdString();

    try {
        if (!proxy.newKey.empty()) {
            sso::createKeyFile(proxy.newKey);
            return 0;
        }
        const AuthProxyService service(sso::loadKeyFile(proxy.key), askHostForMapping);
        const std::string socketPath = !proxy.socket.empty() ? proxy.socket : sso::localProxySocketPath();
        StopSignal stop;
        if (!stop.valid())
            fail("cannot make the stop signal");
        const std::unique_ptr<LocalSocket> local = listenLocal(socketPath);
        std::unique_ptr<TcpSocket> tcp;
        std::string remoteAccount;
        if (proxy.tcpPort) {
            remoteAccount = proxy.remoteAccount;
            std::uint16_t boundPort = 0;
            tcp = listenTcp(proxy.tcpListen, *proxy.tcpPort, boundPort);
            std::cout << "tarvik-authproxy tcp port " << boundPort << std::endl;
        }
        stopOnSignal = &stop;
        os::catchStopRequests(onSignal, false);
        std::cout << "tarvik-authproxy listening on " << socketPath << std::endl;

        std::vector<const StreamSocket*> listeners{local.get()};
        if (tcp)
            listeners.push_back(tcp.get());
        const Deadline untilStopped = Deadline::never().orStop(stop);
        for (;;) {
            const int ready = waitReadable(listeners, untilStopped);
            if (ready < 0) {
                if (lastSocketError() == WinSockCode::Interrupted)
                    break;
                fail("cannot wait for callers: " + socketError());
            }
            if (ready == 0) {
                if (std::unique_ptr<LocalSocket> client = local->accept(untilStopped)) {
                    const std::string account = callerAccount(*client);
                    serve(std::move(client), account, service);
                }
            } else {
                std::string peer;
                if (std::unique_ptr<TcpSocket> client = tcp->accept(untilStopped, peer))
                    serve(std::move(client), remoteAccount, service);
            }
        }
        std::remove(socketPath.c_str());
        std::cerr << "tarvik-authproxy: stopped\n";
    } catch (const sso::KeyFileError& e) {
        fail(e.what());
    }
    return 0;
}
