// tarvik-authproxy: the authentication proxy. Listens on a Unix-domain socket of the user's
// session, where the kernel names the account that asks, and answers each "GetToken
// ADDRESS,PORT" for that account with a token signed with the key it shares with the host.
// Requests over TCP name no caller; they are served only with --insecure-remote-account, which
// answers them for a fixed account and is meant for tests.
#include "AuthProxyLink.h"
#include "AuthProxyService.h"
#include "SsoToken.h"

#include "LocalAccount.h"
#include "PortText.h"
#include "Socket.h"
#include "StopRequests.h"
#include "StopSignal.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A signal handler gets no argument of ours, so it finds the stop signal here. main sets the
// pointer before it installs the handler; the other way round, an early signal would go through a
// null pointer.
StopSignal* stopOnSignal = nullptr;
void onSignal(int) {
    stopOnSignal->fire();
}

// Ends the process through std::exit, so callers need no return after it, it cannot be caught, and
// the local objects of main are not destroyed. Code 2 is used for a wrong or missing option, 1 for
// other failures.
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
    // The folder is judged before the file, because in a folder others can write to, what is
    // learned about the file could change before it is used.
    if (const std::string problem = sso::socketFolderProblem(path); !problem.empty())
        fail("refused to listen on " + path + ": " + problem);
    const FileStatus existing = fileStatus(path);
    if (existing.exists && !existing.isSocket)
        fail(path + " exists and is not a socket; it is left as it is");
    if (existing.exists && existing.owner != currentAccountId())
        fail(path + " belongs to another account; it is left as it is");
    // The file is our own socket by now. Whether a proxy still stands behind it shows when we
    // connect: success means one is running and this program gives up, while a LinkError means a
    // leftover. It has to go, since bind refuses a path that exists. The fail inside the try block
    // exits rather than throws, so the catch does not see it.
    if (existing.exists) {
        try {
            sso::Link::connectLocal(path);
            fail("another proxy already listens on " + path);
        } catch (const sso::LinkError&) {
            std::remove(path.c_str());
        }
    }
    auto listener = std::make_unique<LocalSocket>();
    // The chain stops at the first step that fails, so socketError tells of that step.
    if (!listener->create() || !listener->bind(path) || !listener->listen(16))
        fail("cannot listen on " + path + ": " + socketError());
    return listener;
}

// Opens the TCP listener and gives the port it really got in boundPort, which differs from port
// when that is 0.
std::unique_ptr<TcpSocket> listenTcp(const std::string& host, int port, std::uint16_t& boundPort) {
    auto listener = std::make_unique<TcpSocket>();
    std::string boundAddress;
    if (!listener->create() || !listener->setReuseAddress())
        fail("cannot listen on " + host + ":" + std::to_string(port) + ": " + socketError());
    if (!listener->bind(host, static_cast<std::uint16_t>(port))) {
        // This error is put down to the text of the address, so it ends with the usage code;
        // others, such as a port in use, are failures of the system.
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
    // One connection carries one request and one reply. The loop in main waits while it is served,
    // so the 5 second limits on reading and writing bound how long a slow caller can hold up the
    // next.
    sso::Link link(std::move(client));
    try {
        // No line means that there is nothing to answer, and the caller is dropped without a
        // message.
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
    // The name comes from the kernel's record of the peer, not from anything the caller sent. An
    // empty one makes the service refuse with status -1.
    return client.peerAccount(id) ? accountName(id) : std::string();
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
    // Answers --help and --version, and reports unknown options, by ending the program here.
    options.process(app);

    try {
        // Comes before the check for --key, since making a key needs none.
        if (options.isSet(QStringLiteral("new-key"))) {
            sso::createKeyFile(options.value(QStringLiteral("new-key")).toStdString());
            return 0;
        }
        if (!options.isSet(QStringLiteral("key")))
            fail("--key FILE is required", 2);
        // The key is loaded before a socket exists, so a bad key file ends the start without a
        // trace in the session's folder.
        const AuthProxyService service(sso::loadKeyFile(options.value(QStringLiteral("key")).toStdString()),
                                       askHostForMapping);
        const std::string socketPath = options.isSet(QStringLiteral("socket"))
                                           ? options.value(QStringLiteral("socket")).toStdString()
                                           : sso::localProxySocketPath();
        // Made before the listeners and alive as long as the loop, because the handler and the
        // deadline both refer to it.
        StopSignal stop;
        if (!stop.valid())
            fail("cannot make the stop signal");
        const std::unique_ptr<LocalSocket> local = listenLocal(socketPath);
        std::unique_ptr<TcpSocket> tcp;
        std::string remoteAccount;
        if (options.isSet(QStringLiteral("tcp-port"))) {
            // TCP callers share this one account, so the port is not opened until it is named.
            remoteAccount = options.value(QStringLiteral("insecure-remote-account")).toStdString();
            if (remoteAccount.empty())
                fail("--tcp-port needs --insecure-remote-account: TCP does not name the caller", 2);
            // The lower bound 0 lets through the port that means "pick one", which is why the port
            // actually bound is printed below.
            const std::optional<int> port =
                portFromText(options.value(QStringLiteral("tcp-port")).toStdString(), 0);
            if (!port)
                fail("--tcp-port expects a number from 0 to 65535", 2);
            std::uint16_t boundPort = 0;
            tcp = listenTcp(options.value(QStringLiteral("tcp-listen")).toStdString(), *port, boundPort);
            // std::endl flushes, so a program that reads this through a pipe learns the port at
            // once.
            std::cout << "tarvik-authproxy tcp port " << boundPort << std::endl;
        }
        stopOnSignal = &stop;
        os::catchStopRequests(onSignal, false);
        // Printed once the socket listens and stop requests are caught, so whoever waits for this
        // line can connect or stop the proxy from then on.
        std::cout << "tarvik-authproxy listening on " << socketPath << std::endl;

        // The order matters: waitReadable returns a position in this list, so 0 is the session's
        // socket and 1, present only with --tcp-port, is the TCP one.
        std::vector<const StreamSocket*> listeners{local.get()};
        if (tcp)
            listeners.push_back(tcp.get());
        // No time limit applies; the waits that use this deadline are ended early by the stop
        // signal.
        const Deadline untilStopped = Deadline::never().orStop(stop);
        for (;;) {
            const int ready = waitReadable(listeners, untilStopped);
            if (ready < 0) {
                // A stop request shows up as an interrupted wait and leaves the loop for the
                // clean-up below; other errors end the program with code 1.
                if (lastSocketError() == WinSockCode::Interrupted)
                    break;
                fail("cannot wait for callers: " + socketError());
            }
            if (ready == 0) {
                // accept may return nothing, for example when stopped meanwhile; the loop then
                // goes back to waitReadable, which decides whether to end.
                if (std::unique_ptr<LocalSocket> client = local->accept(untilStopped)) {
                    // Asked before the client is moved into serve, after which the pointer here is
                    // empty.
                    const std::string account = callerAccount(*client);
                    serve(std::move(client), account, service);
                }
            } else {
                std::string peer;
                // The peer's address is not used: the account is the fixed one from the command
                // line, whoever connects.
                if (std::unique_ptr<TcpSocket> client = tcp->accept(untilStopped, peer))
                    serve(std::move(client), remoteAccount, service);
            }
        }
        // A normal stop takes the socket file away, so the next start need not test for a
        // leftover.
        std::remove(socketPath.c_str());
        std::cerr << "tarvik-authproxy: stopped\n";
    } catch (const sso::KeyFileError& e) {
        fail(e.what());
    }
    return 0;
}
