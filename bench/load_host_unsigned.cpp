// The simulated host under clients that never sign on, on loopback: 200 that connect and stay
// silent, 200 that complete the call-back and trickle a request a byte at a time, and 100 that
// send keep-alives and nothing else, all from ten addresses of the loopback range, each back a
// tenth of a second after the host has closed or refused it. Meanwhile a well-behaved client on
// 127.0.0.1 starts a session every 100 ms: connect, call-back, sign-on, a call, goodbye. The same
// client runs first without the attack (after a few sessions that warm the host up); both runs
// are bounded in sessions, and every wait has a time limit, so the run stops by itself.
// Checks: under attack at least 95 % of the client's sessions are served, and their median time
// is within 3 times the median without the attack. Exit code 0 when both hold.
//
//   load_host_unsigned [--sessions=N]
#include "../tests/host/test_hostserver_client.h"
#include "Hash.h"
#include "SimulatedHost.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace rawclient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kSilent = 200;
constexpr int kTrickling = 200;
constexpr int kKeepAliveOnly = 100;
constexpr int kAttackAddresses = 10; // 127.0.0.2 to 127.0.0.11
constexpr auto kSessionEvery = 100ms;
constexpr auto kSignOnTime = 2s; // the host's time to sign on in this run
constexpr auto kComeBackAfter = 100ms;

bool replyIs(const Received& r, const std::string& text) {
    return r.complete && r.bytes == std::string("\0\0", 2) + text + "\x04";
}

// One session of the well-behaved client; its time when it was served.
std::optional<Clock::duration> wellBehavedSession(std::uint16_t port) {
    const auto start = Clock::now();
    Handshake handshake;
    if (!handshake.start(port) || !replyIs(handshake.connectReply, "accept"))
        return std::nullopt;
    handshake.first.close();
    const Socket session = handshake.awaitCallback(5s);
    if (!session.valid())
        return std::nullopt;
    const Received signOn = roundTrip(
        session, callMessage("ZNS AV CODE", "0", {{'0', encryptWith("DEMO1234;DEMO1234!", 3, 11)}}), 5s);
    if (!signOn.complete || signOn.bytes.find("\r\n") == std::string::npos)
        return std::nullopt;
    if (!replyIs(
            roundTrip(session,
                      callMessage("KQM CREATE CONTEXT", "0", {{'0', encryptWith("RQ WAIT LIST GUI", 11, 3)}}),
                      5s),
            "1"))
        return std::nullopt;
    if (!replyIs(roundTrip(session, goodbyeMessage(), 5s), ""))
        return std::nullopt;
    return Clock::now() - start;
}

struct ClientRun {
    int sessions = 0;
    std::vector<Clock::duration> served;

    double servedShare() const { return sessions ? double(served.size()) / sessions : 0; }
    double medianMs() {
        if (served.empty())
            return 0;
        std::nth_element(served.begin(), served.begin() + served.size() / 2, served.end());
        return std::chrono::duration<double, std::milli>(served[served.size() / 2]).count();
    }
};

ClientRun runClient(std::uint16_t port, int sessions) {
    ClientRun run;
    auto next = Clock::now();
    for (int i = 0; i < sessions; ++i) {
        std::this_thread::sleep_until(next); // the client's pace, not a wait for the host
        next += kSessionEvery;
        ++run.sessions;
        if (const auto time = wellBehavedSession(port))
            run.served.push_back(*time);
    }
    return run;
}

enum class Kind { Silent, Trickling, KeepAliveOnly };

// One attacking connection after another until stopped; every wait ends within a second.
void attack(std::uint16_t port, Kind kind, const char* source, const std::atomic<bool>& stop,
            std::atomic<int>& connections) {
    for (bool first = true; !stop; first = false) {
        // Back a tenth of a second after the host has closed or refused the last connection.
        if (!first)
            std::this_thread::sleep_for(kComeBackAfter);
        ++connections;
        if (kind == Kind::Silent) {
            const Socket s = connectTo(port, source);
            while (!stop && s.valid() && !closedByPeer(s, 1s)) {
            }
            continue;
        }
        Handshake handshake;
        if (!handshake.start(port, source, source) || !replyIs(handshake.connectReply, "accept"))
            continue;
        handshake.first.close();
        const Socket session = handshake.awaitCallback(5s);
        const std::string request = callMessage("KQM IM HERE", "1.106", {});
        for (std::size_t at = 0; !stop && session.valid(); ++at) {
            if (kind == Kind::Trickling) {
                if (!sendAll(session, request.substr(at % (request.size() - 1), 1)) ||
                    closedByPeer(session, 300ms))
                    break;
            } else if (!roundTrip(session, request, 1s).complete || closedByPeer(session, 500ms)) {
                break;
            }
        }
    }
}

int option(int argc, char** argv, const char* name, int fallback) {
    const std::string prefix = std::string("--") + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0)
            return std::atoi(argv[i] + prefix.size());
    return fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int sessions = std::max(10, option(argc, argv, "sessions", 100));
    QTemporaryDir dir;
    tarvikhost::SimulatedHost host(TARVIK_SOURCE_DIR "/host/data/demo-seed.json",
                                   dir.filePath("host.db").toStdString());
    host.server().setKeepRawRequests(false);
    tarvikhost::ServerLimits limits = host.server().limits();
    limits.signOnTimeout = kSignOnTime;
    host.server().setLimits(limits);
    if (!host.server().listen("127.0.0.1", 0)) {
        std::fprintf(stderr, "%s\n", host.server().errorString().c_str());
        return 2;
    }
    const std::uint16_t port = host.server().port();

    runClient(port, 5); // the database and the code cipher's first use
    ClientRun quiet = runClient(port, sessions);
    std::printf("without attack: %zu of %d sessions served, median %.1f ms\n", quiet.served.size(),
                quiet.sessions, quiet.medianMs());

    std::atomic<bool> stop{false};
    std::atomic<int> attacks{0};
    std::vector<std::thread> attackers;
    std::vector<std::string> sources;
    for (int a = 0; a < kAttackAddresses; ++a)
        sources.push_back("127.0.0." + std::to_string(2 + a));
    const auto startAttackers = [&](int count, Kind kind) {
        for (int i = 0; i < count; ++i)
            attackers.emplace_back(attack, port, kind,
                                   sources[std::size_t(attackers.size()) % sources.size()].c_str(),
                                   std::cref(stop), std::ref(attacks));
    };
    startAttackers(kSilent, Kind::Silent);
    startAttackers(kTrickling, Kind::Trickling);
    startAttackers(kKeepAliveOnly, Kind::KeepAliveOnly);
    // The attack is in place once every attacker has made its first connection.
    while (attacks < kSilent + kTrickling + kKeepAliveOnly)
        std::this_thread::sleep_for(10ms);
    ClientRun underAttack = runClient(port, sessions);
    const int attackConnections = attacks;
    stop = true;
    for (std::thread& t : attackers)
        t.join();
    std::printf("under attack: %zu of %d sessions served, median %.1f ms; %d attacking connections, "
                "%d refused by the host\n",
                underAttack.served.size(), underAttack.sessions, underAttack.medianMs(), attackConnections,
                host.server().connectionsRefused());

    const double share = underAttack.servedShare();
    const double ratio = quiet.medianMs() > 0 ? underAttack.medianMs() / quiet.medianMs() : 0;
    std::printf("served under attack %.1f %% (at least 95 %%), median %.2f times the quiet one (at most 3)\n",
                100 * share, ratio);
    const bool ok = quiet.servedShare() == 1.0 && share >= 0.95 && ratio > 0 && ratio <= 3.0;
    std::printf("%s\n", ok ? "load run passed" : "load run FAILED");
    return ok ? 0 : 1;
}
