// tarvik-host: the simulated host as a program. Serves the demo data (or another seed file) on
// a TCP port, logs every call to standard error and stops cleanly on SIGINT or SIGTERM.
#include "CommandLine.h"
#include "CoreDumps.h"
#include "EscapedText.h"
#include "PortText.h"
#include "SimulatedHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#ifndef TARVIK_DEMO_SEED
#define TARVIK_DEMO_SEED "host/data/demo-seed.json"
#endif

namespace {

// Read end first, then write end. Global because a signal handler gets no argument that could
// carry them.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe calls may be made in a handler, which write() is and Qt's functions are
// not.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// Quits the event loop when SIGINT or SIGTERM arrives; the handler only writes to a pipe.
bool watchStopSignals(QCoreApplication& app) {
    // The pipe has to exist before the handlers are installed, since onSignal() writes to it. A
    // signal that comes before the event loop runs leaves its byte in the pipe, and the notifier
    // fires as soon as the loop starts.
    if (::pipe(signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets system calls that can be restarted go on after the handler instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// "NAME=VALUE" split at the last "=", since procedure names hold blanks but no "=".
bool splitAssignment(const QString& text, std::string& name, std::string& value) {
    const int at = text.lastIndexOf(QLatin1Char('='));
    // Refuses both a missing "=" (-1) and an empty name (0). "ABC DEF=250" has its "=" at 7 and
    // gives "ABC DEF" and "250"; "ABC=" passes with an empty value.
    if (at <= 0)
        return false;
    // The callers read the option as UTF-8; name and value leave here as Latin-1, one byte per
    // character.
    name = text.left(at).toLatin1().toStdString();
    value = text.mid(at + 1).toLatin1().toStdString();
    return true;
}

// What the command line sets. An empty data, db or singleSignOn means the option was not given,
// and limits holds only the options that were, so that applyLimits() can tell a given value from a
// default.
struct HostOptions {
    std::string listen = "127.0.0.1";
    int port = 9200;
    std::string data;
    std::string db;
    std::map<std::string, std::vector<std::string>> faults; // option name: values, in order
    bool connectRefuse = false;
    bool noCallback = false;
    std::map<std::string, int> limits; // option name: value
    bool quiet = false;
    std::string singleSignOn;
    std::vector<std::string> authProxies;
    StandardRequests requests;
};

std::optional<CommandLine> hostCommandLine; // for usage errors found after parsing

// Usable only after main() has filled hostCommandLine, which is dereferenced unchecked. exit()
// does not unwind the stack, so the locals of main() are not destroyed.
[[noreturn]] void usageError(const std::string& message) {
    std::exit(hostCommandLine->reportUsageError(message));
}

// Faulted replies never reach the procedures, so the request log names the faults once here.
void applyFaults(const HostOptions& options, tarvikhost::HostServer& server) {
    using tarvikhost::ReplyFault;
    // An option that was not given yields an empty list, so the loops below simply do nothing for
    // it.
    const auto valuesOf = [&options](const char* option) {
        const auto it = options.faults.find(option);
        return it == options.faults.end() ? std::vector<std::string>() : it->second;
    };
    std::string name, value;
    // The values are logged before they are checked, so a malformed one still shows up ahead of
    // its usage error.
    for (const char* option : {"delay", "refuse", "mumps-error", "close-mid-reply", "reset"})
        for (const std::string& text : valuesOf(option))
            std::cerr << "tarvik-host: fault --" << option << " " << escapedText(text, kUtf8Text) << "\n";
    for (const std::string& text : valuesOf("delay")) {
        // The split has to come first, as it fills the value that is then parsed. "ABC DEF=250"
        // delays ABC DEF by 250 ms, while "ABC DEF=soon" and "ABC DEF=-1" end the program.
        if (!splitAssignment(QString::fromStdString(text), name, value) || !parseNumber(value, 0, INT_MAX))
            usageError(ourtext::translate("Errors", "--delay expects PROCEDURE=MILLISECONDS"));
        ReplyFault fault;
        fault.kind = ReplyFault::Kind::Delay;
        // The dereference relies on the check above, which parsed the same value with the same
        // bounds.
        fault.delay = std::chrono::milliseconds(*parseNumber(value, 0, INT_MAX));
        server.setProcedureFault(name, fault);
    }
    const std::pair<const char*, ReplyFault::Kind> textFaults[] = {{"refuse", ReplyFault::Kind::Refuse},
                                                                   {"mumps-error", ReplyFault::Kind::MError}};
    for (const auto& [option, kind] : textFaults) {
        for (const std::string& text : valuesOf(option)) {
            // Only the shape is checked here: any text after the "=" will do, even none.
            if (!splitAssignment(QString::fromStdString(text), name, value))
                usageError(
                    ourtext::arg(ourtext::translate("Errors", "--%1 expects PROCEDURE=TEXT"), {option}));
            ReplyFault fault;
            fault.kind = kind;
            fault.text = value;
            server.setProcedureFault(name, fault);
        }
    }
    // These two options take a bare procedure name, so nothing is split off. The name is still
    // turned into Latin-1, to match the form splitAssignment() gives the others.
    const std::pair<const char*, ReplyFault::Kind> cutFaults[] = {
        {"close-mid-reply", ReplyFault::Kind::CloseMidReply}, {"reset", ReplyFault::Kind::Reset}};
    for (const auto& [option, kind] : cutFaults) {
        for (const std::string& procedure : valuesOf(option)) {
            ReplyFault fault;
            fault.kind = kind;
            server.setProcedureFault(QString::fromStdString(procedure).toLatin1().toStdString(), fault);
        }
    }
    // One connect fault can be in force at a time; --connect-refuse wins when --no-callback is
    // given too.
    tarvikhost::ConnectFault connectFault;
    if (options.connectRefuse)
        connectFault.kind = tarvikhost::ConnectFault::Kind::ConnectionLost;
    else if (options.noCallback)
        connectFault.kind = tarvikhost::ConnectFault::Kind::NoCallback;
    if (connectFault.kind != tarvikhost::ConnectFault::Kind::None)
        std::cerr << "tarvik-host: fault: connect messages are "
                  << (options.connectRefuse ? "refused" : "never called back") << "\n";
    server.setConnectFault(connectFault);
}

// Starts from the limits the server already has and replaces only those given on the command line,
// so it has to run after the host has been constructed.
void applyLimits(const HostOptions& options, tarvikhost::HostServer& server) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    const auto number = [&options](const char* name, int fallback) {
        const auto it = options.limits.find(name);
        return it == options.limits.end() ? fallback : it->second;
    };
    tarvikhost::ServerLimits limits = server.limits();
    // The time limits pass through whole seconds even when no option changes them, and the cast
    // cuts off fractions: 1500 ms comes back as 1 s.
    const auto secondsOf = [](milliseconds limit) { return int(duration_cast<seconds>(limit).count()); };
    limits.connectTimeout = seconds(number("connect-timeout", secondsOf(limits.connectTimeout)));
    limits.idleTimeout = seconds(number("idle-timeout", secondsOf(limits.idleTimeout)));
    limits.maxConnections = number("max-connections", limits.maxConnections);
    limits.signOnTimeout = seconds(number("signon-timeout", secondsOf(limits.signOnTimeout)));
    limits.maxHandshakes = number("max-handshakes", limits.maxHandshakes);
    limits.maxHandshakesPerAddress = number("max-handshakes-per-address", limits.maxHandshakesPerAddress);
    server.setLimits(limits);
}

// The demo data installed beside the program (bin/../share/tarvik/demo), else the source tree's.
std::string demoSeedPath() {
    // applicationDirPath() needs the QCoreApplication, so main() creates that before it calls
    // this.
    const QString installed = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../share/tarvik/demo/demo-seed.json"));
    return (QFile::exists(installed) ? installed : QStringLiteral(TARVIK_DEMO_SEED)).toStdString();
}

// The database when --db is not given: in the user's state folder, which is made owner-only.
std::string defaultDatabase() {
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    // An unset, empty or relative XDG_STATE_HOME counts as not given, and ~/.local/state is used.
    const QString base = !state.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(state))
                             ? QString::fromLocal8Bit(state)
                             : QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = base + QStringLiteral("/tarvik");
    // mkpath() also succeeds when the folder is already there, so its permissions are set again at
    // each start that uses the default. If the folder cannot be made the path is returned all the
    // same, and main() names it when opening the database fails.
    if (QDir().mkpath(folder))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return (folder + QStringLiteral("/tarvik-host.db")).toLocal8Bit().toStdString();
}

// Accepts any text and so never fills the error. The handler writes through a reference, and a
// later value replaces an earlier one.
OptionHandler setText(std::string& target) {
    return [&target](const std::string& value, std::string&) {
        target = value;
        return true;
    };
}

// Collects values instead of replacing them, so an option can be repeated for several procedures.
// Their form is checked later, in applyFaults(). The option pointer itself is captured, so it must
// outlive the handler, as a string literal does.
OptionHandler addFault(HostOptions& o, const char* option) {
    return [&o, option](const std::string& value, std::string&) {
        o.faults[option].push_back(value);
        return true;
    };
}

// A value below minimum, or one that is no number, fills the error and leaves limits untouched.
// With a minimum of 1, "--max-connections 0" is refused; options where 0 means "no limit" pass a
// minimum of 0, so "--idle-timeout 0" is stored.
OptionHandler setLimit(HostOptions& o, const char* option, int minimum) {
    return [&o, option, minimum](const std::string& value, std::string& error) {
        const std::optional<int> number = parseNumber(value, minimum, INT_MAX);
        if (!number)
            error = ourtext::arg(ourtext::translate("Errors", "--%1 expects a whole number of at least %2"),
                                 {option, std::to_string(minimum)});
        else
            o.limits[option] = *number;
        return number.has_value();
    };
}

OptionHandler setFlag(bool& target) {
    // The assignment yields true, which doubles as the handler's report of success.
    return [&target](const std::string&, std::string&) { return target = true; };
}

// The handlers keep references to o, so it must stay in place for as long as the rows are used.
// The names given to addFault() and setLimit() are the keys that applyFaults() and applyLimits()
// look up: one spelt differently there would be ignored without any message.
std::vector<OptionRow> hostOptionRows(HostOptions& o) {
    std::vector<OptionRow> rows{
        {0, "listen", "ADDRESS", QT_TRANSLATE_NOOP("Options", "address to listen on (default 127.0.0.1)"),
         setText(o.listen)},
        {0, "port", "N", QT_TRANSLATE_NOOP("Options", "TCP port (default 9200; 0 picks a free one)"),
         [&o](const std::string& value, std::string& error) {
             const std::optional<int> port = portFromText(value, 0);
             if (!port)
                 error = ourtext::translate("Errors", "--port expects a number from 0 to 65535");
             // A refused value leaves 0 here, but the false returned next reports it as an error.
             o.port = port.value_or(0);
             return port.has_value();
         }},
        {0, "data", "FILE", QT_TRANSLATE_NOOP("Options", "seed file (default the installed demo data)"),
         setText(o.data)},
        {0, "db", "FILE",
         QT_TRANSLATE_NOOP("Options", "SQLite database (default $XDG_STATE_HOME/tarvik/tarvik-host.db)"),
         setText(o.db)},
        {0, "delay", "PROC=MS", QT_TRANSLATE_NOOP("Options", "delay every reply of PROC by MS milliseconds"),
         addFault(o, "delay")},
        {0, "refuse", "PROC=TEXT", QT_TRANSLATE_NOOP("Options", "refuse every call of PROC with TEXT"),
         addFault(o, "refuse")},
        {0, "mumps-error", "PROC=TEXT",
         QT_TRANSLATE_NOOP("Options", "answer every call of PROC with the M error TEXT"),
         addFault(o, "mumps-error")},
        {0, "close-mid-reply", "PROC",
         QT_TRANSLATE_NOOP("Options", "close the connection halfway through replies of PROC"),
         addFault(o, "close-mid-reply")},
        {0, "reset", "PROC", QT_TRANSLATE_NOOP("Options", "reset the connection instead of answering PROC"),
         addFault(o, "reset")},
        {0, "connect-refuse", nullptr, QT_TRANSLATE_NOOP("Options", "refuse every connect message"),
         setFlag(o.connectRefuse)},
        {0, "no-callback", nullptr,
         QT_TRANSLATE_NOOP("Options", "accept connect messages but never call back"), setFlag(o.noCallback)},
        {0, "connect-timeout", "S",
         QT_TRANSLATE_NOOP("Options", "seconds a new connection has for its connect message, and for its\nfirst "
                                      "request after the call-back (default 5)"),
         setLimit(o, "connect-timeout", 1)},
        {0, "idle-timeout", "S",
         QT_TRANSLATE_NOOP(
             "Options",
             "seconds a session may wait between requests (default the seed's\ntime-out; 0 = no limit)"),
         setLimit(o, "idle-timeout", 0)},
        {0, "max-connections", "N",
         QT_TRANSLATE_NOOP("Options", "signed-on sessions served at once; more are refused (default 100)"),
         setLimit(o, "max-connections", 1)},
        {0, "signon-timeout", "S",
         QT_TRANSLATE_NOOP(
             "Options",
             "seconds a session has to sign on from the call-back, keep-alives\nor not (default the seed's "
             "time-out, at least 300; 0 = no limit)"),
         setLimit(o, "signon-timeout", 0)},
        {0, "max-handshakes", "N",
         QT_TRANSLATE_NOOP("Options", "connections not signed on yet served at once; a newcomer takes\nthe "
                                      "oldest one's place (default 100)"),
         setLimit(o, "max-handshakes", 1)},
        {0, "max-handshakes-per-address", "N",
         QT_TRANSLATE_NOOP("Options", "the share of one address, which gives way first (default 16)"),
         setLimit(o, "max-handshakes-per-address", 1)},
        {'q', "quiet", nullptr, QT_TRANSLATE_NOOP("Options", "write no request log"), setFlag(o.quiet)},
        {0, "single-sign-on", "FILE",
         QT_TRANSLATE_NOOP("Options", "ask for single sign-on through the seed's authProxies and "
                                      "accept\ntokens signed with the key in "
                                      "FILE (owner-only)"),
         setText(o.singleSignOn)},
        {0, "auth-proxy", "NAME",
         QT_TRANSLATE_NOOP(
             "Options",
             "with --single-sign-on: a computer that runs an authentication\nproxy, in place of the seed's "
             "(repeatable)"),
         [&o](const std::string& value, std::string&) {
             // Repeats add up in the order given. main() reads the list only when --single-sign-on
             // is given as well.
             o.authProxies.push_back(value);
             return true;
         }},
    };
    // The rows shared with other programs report through o.requests, which main() checks for help
    // and version right after parsing.
    for (OptionRow& row : standardOptionRows(o.requests))
        rows.push_back(std::move(row));
    return rows;
}

// kUsage and kTail go before and after the option list in the help. The macro only marks the text
// for extraction, so main() has to translate it with the same "Usage" context.
const char kUsage[] = QT_TRANSLATE_NOOP(
    "Usage", "Usage: tarvik-host [OPTIONS]\n"
             "The simulated Tarvik host: serves the demo data (or another seed file) on a TCP port and logs\n"
             "every call to standard error; stops cleanly on SIGINT or SIGTERM.\n"
             "\n"
             "Options:\n");

const char kTail[] = QT_TRANSLATE_NOOP(
    "Usage", "\n"
             "Exit status: 0 stopped by SIGINT or SIGTERM; 1 the seed or the database cannot be opened, or\n"
             "the port cannot be listened on; 2 usage error.\n");

} // namespace

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    HostOptions options;
    hostCommandLine.emplace("tarvik-host", hostOptionRows(options));
    // Parsing, help and version come before the QCoreApplication and the database, so none of them
    // needs either.
    if (!hostCommandLine->parse(argc, argv))
        return hostCommandLine->reportUsageError();
    if (options.requests.help) {
        std::cout << ourtext::translate("Usage", kUsage) << hostCommandLine->optionsHelp()
                  << ourtext::translate("Usage", kTail);
        return 0;
    }
    if (options.requests.version) {
        std::cout << "tarvik-host " TARVIK_VERSION "\n";
        return 0;
    }
    // The host takes options only; the first stray argument is named in the error.
    if (!hostCommandLine->operands().empty())
        usageError(ourtext::arg(ourtext::translate("Errors", "unexpected argument '%1'"),
                                {hostCommandLine->operands().front()}));
    QCoreApplication app(argc, argv);
    if (options.data.empty())
        options.data = demoSeedPath();
    // Remembered before the path is filled in, because the hint on a failed start says whether it
    // was the default.
    const bool defaultDb = options.db.empty();
    if (defaultDb)
        options.db = defaultDatabase();

    // Declared after app, so it is destroyed before app on the early returns as well. The pointer
    // lets the normal end destroy it at a chosen moment, ahead of the last message.
    std::unique_ptr<tarvikhost::SimulatedHost> host;
    try {
        host = std::make_unique<tarvikhost::SimulatedHost>(options.data, options.db,
                                                           options.quiet ? nullptr : &std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "tarvik-host: " << e.what() << "\n";
        // The hint about --db is added only when the database file is missing or not writable; for
        // other failures the exception's own text has to do.
        if (!QFileInfo::exists(QString::fromLocal8Bit(options.db.c_str())) ||
            !QFileInfo(QString::fromLocal8Bit(options.db.c_str())).isWritable())
            std::cerr << "tarvik-host: "
                      << ourtext::arg(
                             defaultDb ? ourtext::translate(
                                             "Errors",
                                             "the database is %1 (the default); give another with --db FILE")
                                       : ourtext::translate(
                                             "Errors", "the database is %1; give another with --db FILE"),
                             {options.db})
                      << "\n";
        return 1;
    }
    if (!options.singleSignOn.empty()) {
        // An exception here ends the program with status 1, rather than letting it serve without
        // the sign-on that was asked for.
        try {
            host->enableSingleSignOn(sso::loadKeyFile(options.singleSignOn), options.authProxies);
        } catch (const std::exception& e) {
            std::cerr << "tarvik-host: " << e.what() << "\n";
            return 1;
        }
    }
    // Faults and limits are set before listen(), so they hold from the first connection on.
    // applyFaults() may still end the program with a usage error, although the database is open by
    // now.
    applyFaults(options, host->server());
    applyLimits(options, host->server());
    // Raw requests are kept for tests only; a host that runs for days must not pile them up.
    host->server().setKeepRawRequests(false);

    const std::string& address = options.listen;
    // The cast loses nothing, since the option handler takes ports from 0 to 65535 only.
    if (!host->server().listen(address, std::uint16_t(options.port))) {
        std::cerr << "tarvik-host: cannot listen on " << address << ":" << options.port << ": "
                  << host->server().errorString() << "\n";
        return 1;
    }
    // Not fatal: the host goes on serving, but a signal without a handler then ends the process by
    // its default action and the orderly stop below is skipped.
    if (!watchStopSignals(app))
        std::cerr << "tarvik-host: cannot watch for SIGINT/SIGTERM\n";
    // Prints the port actually bound, which tells the caller what "--port 0" picked. endl flushes,
    // so a program reading this through a pipe gets the line at once.
    std::cout << "tarvik-host listening on " << address << ":" << host->server().port() << std::endl;

    const int result = app.exec();
    host.reset(); // stops the server, then closes the store
    std::cerr << "tarvik-host: stopped\n";
    return result;
}
