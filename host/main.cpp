// tarvik-host: the simulated host as a program. Serves the demo data (or another seed file) on
// a TCP port, logs every call to standard error and stops cleanly on SIGINT or SIGTERM.
#include "CoreDumps.h"
#include "EscapedText.h"
#include "PortText.h"
#include "SimulatedHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

#ifndef TARVIK_DEMO_SEED
#define TARVIK_DEMO_SEED "host/data/demo-seed.json"
#endif

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Quits the event loop when SIGINT or SIGTERM arrives; the handler only writes to a pipe.
bool watchStopSignals(QCoreApplication& app) {
    if (::pipe(signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// "NAME=VALUE" split at the last "=", since procedure names hold blanks but no "=".
bool splitAssignment(const QString& text, std::string& name, std::string& value) {
    const int at = text.lastIndexOf(QLatin1Char('='));
    if (at <= 0)
        return false;
    name = text.left(at).toLatin1().toStdString();
    value = text.mid(at + 1).toLatin1().toStdString();
    return true;
}

[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "tarvik-host: " << message << "\n";
    std::exit(2);
}

// Faulted replies never reach the procedures, so the request log names the faults once here.
void applyFaults(const QCommandLineParser& options, tarvikhost::HostServer& server) {
    using tarvikhost::ReplyFault;
    std::string name, value;
    for (const char* option : {"delay", "refuse", "mumps-error", "close-mid-reply", "reset"})
        for (const QString& text : options.values(QLatin1String(option)))
            std::cerr << "tarvik-host: fault --" << option << " "
                      << escapedText(text.toStdString(), kUtf8Text) << "\n";
    for (const QString& text : options.values(QStringLiteral("delay"))) {
        bool ok = false;
        if (!splitAssignment(text, name, value) || QString::fromStdString(value).toInt(&ok) < 0 || !ok)
            usageError("--delay expects PROCEDURE=MILLISECONDS");
        ReplyFault fault;
        fault.kind = ReplyFault::Kind::Delay;
        fault.delay = std::chrono::milliseconds(std::stoi(value));
        server.setProcedureFault(name, fault);
    }
    const std::pair<const char*, ReplyFault::Kind> textFaults[] = {{"refuse", ReplyFault::Kind::Refuse},
                                                                   {"mumps-error", ReplyFault::Kind::MError}};
    for (const auto& [option, kind] : textFaults) {
        for (const QString& text : options.values(QLatin1String(option))) {
            if (!splitAssignment(text, name, value))
                usageError(std::string("--") + option + " expects PROCEDURE=TEXT");
            ReplyFault fault;
            fault.kind = kind;
            fault.text = value;
            server.setProcedureFault(name, fault);
        }
    }
    const std::pair<const char*, ReplyFault::Kind> cutFaults[] = {
        {"close-mid-reply", ReplyFault::Kind::CloseMidReply}, {"reset", ReplyFault::Kind::Reset}};
    for (const auto& [option, kind] : cutFaults) {
        for (const QString& procedure : options.values(QLatin1String(option))) {
            ReplyFault fault;
            fault.kind = kind;
            server.setProcedureFault(procedure.toLatin1().toStdString(), fault);
        }
    }
    tarvikhost::ConnectFault connectFault;
    if (options.isSet(QStringLiteral("connect-refuse")))
        connectFault.kind = tarvikhost::ConnectFault::Kind::ConnectionLost;
    else if (options.isSet(QStringLiteral("no-callback")))
        connectFault.kind = tarvikhost::ConnectFault::Kind::NoCallback;
    if (connectFault.kind != tarvikhost::ConnectFault::Kind::None)
        std::cerr << "tarvik-host: fault: connect messages are "
                  << (options.isSet(QStringLiteral("connect-refuse")) ? "refused" : "never called back")
                  << "\n";
    server.setConnectFault(connectFault);
}

// A number option of at least minimum; fallback when the option is not given.
int numberOption(const QCommandLineParser& options, const char* name, int minimum, int fallback) {
    if (!options.isSet(QLatin1String(name)))
        return fallback;
    bool ok = false;
    const int value = options.value(QLatin1String(name)).toInt(&ok);
    if (!ok || value < minimum)
        usageError(std::string("--") + name + " expects a whole number of at least " +
                   std::to_string(minimum));
    return value;
}

void applyLimits(const QCommandLineParser& options, tarvikhost::HostServer& server) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    tarvikhost::ServerLimits limits = server.limits();
    const auto secondsOf = [](milliseconds limit) { return int(duration_cast<seconds>(limit).count()); };
    limits.connectTimeout =
        seconds(numberOption(options, "connect-timeout", 1, secondsOf(limits.connectTimeout)));
    limits.idleTimeout = seconds(numberOption(options, "idle-timeout", 0, secondsOf(limits.idleTimeout)));
    limits.maxConnections = numberOption(options, "max-connections", 1, limits.maxConnections);
    limits.signOnTimeout =
        seconds(numberOption(options, "signon-timeout", 0, secondsOf(limits.signOnTimeout)));
    limits.maxHandshakes = numberOption(options, "max-handshakes", 1, limits.maxHandshakes);
    limits.maxHandshakesPerAddress =
        numberOption(options, "max-handshakes-per-address", 1, limits.maxHandshakesPerAddress);
    server.setLimits(limits);
}

// The demo data installed beside the program (bin/../share/tarvik/demo), else the source tree's.
QString demoSeedPath() {
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/tarvik/demo/demo-seed.json"));
    return QFile::exists(installed) ? installed : QStringLiteral(TARVIK_DEMO_SEED);
}

} // namespace

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvik-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVIK_VERSION));

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("The simulated Tarvik host."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOptions({
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
         QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), QStringLiteral("TCP port (default 9200; 0 picks a free one)."),
         QStringLiteral("N"), QStringLiteral("9200")},
        {QStringLiteral("data"), QStringLiteral("Seed file (default the demo data)."), QStringLiteral("FILE"),
         demoSeedPath()},
        {QStringLiteral("db"),
         QStringLiteral("SQLite database (default tarvik-host.db in the current directory)."),
         QStringLiteral("FILE"), QStringLiteral("tarvik-host.db")},
        {QStringLiteral("delay"), QStringLiteral("Delay every reply of PROC by MS milliseconds."),
         QStringLiteral("PROC=MS")},
        {QStringLiteral("refuse"), QStringLiteral("Refuse every call of PROC with TEXT."),
         QStringLiteral("PROC=TEXT")},
        {QStringLiteral("mumps-error"), QStringLiteral("Answer every call of PROC with the M error TEXT."),
         QStringLiteral("PROC=TEXT")},
        {QStringLiteral("close-mid-reply"),
         QStringLiteral("Close the connection halfway through replies of PROC."), QStringLiteral("PROC")},
        {QStringLiteral("reset"), QStringLiteral("Reset the connection instead of answering PROC."),
         QStringLiteral("PROC")},
        {QStringLiteral("connect-refuse"), QStringLiteral("Refuse every connect message.")},
        {QStringLiteral("no-callback"), QStringLiteral("Accept connect messages but never call back.")},
        {QStringLiteral("connect-timeout"),
         QStringLiteral(
             "Seconds a new connection has for its connect message, and for its first request after "
             "the call-back (default 5)."),
         QStringLiteral("S")},
        {QStringLiteral("idle-timeout"),
         QStringLiteral("Seconds a signed-on session may wait between requests (default the seed's time-out; "
                        "0 = no limit)."),
         QStringLiteral("S")},
        {QStringLiteral("max-connections"),
         QStringLiteral("Signed-on sessions served at once; more are refused (default 100)."),
         QStringLiteral("N")},
        {QStringLiteral("signon-timeout"),
         QStringLiteral("Seconds a session has to sign on from the call-back, keep-alives or not "
                        "(default the seed's time-out, at least 300; 0 = no limit)."),
         QStringLiteral("S")},
        {QStringLiteral("max-handshakes"),
         QStringLiteral(
             "Connections not signed on yet served at once; a newcomer takes the oldest one's place "
             "(default 100)."),
         QStringLiteral("N")},
        {QStringLiteral("max-handshakes-per-address"),
         QStringLiteral("The share of one address, which gives way first (default 16)."),
         QStringLiteral("N")},
        {QStringLiteral("quiet"), QStringLiteral("Write no request log.")},
        {QStringLiteral("single-sign-on"),
         QStringLiteral("Ask for single sign-on through the seed's authProxies and accept tokens signed with "
                        "the key in FILE (owner-only)."),
         QStringLiteral("FILE")},
        {QStringLiteral("auth-proxy"),
         QStringLiteral(
             "With --single-sign-on: a computer that runs an authentication proxy, in place of the "
             "seed's (repeatable)."),
         QStringLiteral("NAME")},
    });
    options.process(app);

    const std::optional<int> port = portFromText(options.value(QStringLiteral("port")).toStdString(), 0);
    if (!port)
        usageError("--port expects a number from 0 to 65535");

    std::unique_ptr<tarvikhost::SimulatedHost> host;
    try {
        host = std::make_unique<tarvikhost::SimulatedHost>(
            options.value(QStringLiteral("data")).toStdString(),
            options.value(QStringLiteral("db")).toStdString(),
            options.isSet(QStringLiteral("quiet")) ? nullptr : &std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "tarvik-host: " << e.what() << "\n";
        return 1;
    }
    if (options.isSet(QStringLiteral("single-sign-on"))) {
        try {
            std::vector<std::string> proxies;
            for (const QString& name : options.values(QStringLiteral("auth-proxy")))
                proxies.push_back(name.toStdString());
            host->enableSingleSignOn(
                sso::loadKeyFile(options.value(QStringLiteral("single-sign-on")).toStdString()), proxies);
        } catch (const std::exception& e) {
            std::cerr << "tarvik-host: " << e.what() << "\n";
            return 1;
        }
    }
    applyFaults(options, host->server());
    applyLimits(options, host->server());
    // Raw requests are kept for tests only; a host that runs for days must not pile them up.
    host->server().setKeepRawRequests(false);

    const std::string address = options.value(QStringLiteral("listen")).toStdString();
    if (!host->server().listen(address, std::uint16_t(*port))) {
        std::cerr << "tarvik-host: cannot listen on " << address << ":" << *port << ": "
                  << host->server().errorString() << "\n";
        return 1;
    }
    if (!watchStopSignals(app))
        std::cerr << "tarvik-host: cannot watch for SIGINT/SIGTERM\n";
    std::cout << "tarvik-host listening on " << address << ":" << host->server().port() << std::endl;

    const int result = app.exec();
    host.reset(); // stops the server, then closes the store
    std::cerr << "tarvik-host: stopped\n";
    return result;
}
