// The simulated host, with its default limits, under clients that never sign on, on loopback.
// A well-behaved client on 127.0.0.1 starts a session every 100 ms: connect, call-back, sign-on, a
// call, goodbye. It runs first without an attack (after a few sessions that warm the host up),
// then under each of four attacks in turn, in the same run:
//   one address      200 connections from 127.0.0.2, 100 that only keep alive and 100 silent
//                    after the call-back, each back a tenth of a second after the host closed it;
//   200 addresses    the same, one connection from each of 127.0.1.1 to 127.0.1.200;
//   its own address  the same, all from 127.0.0.1, the client's own;
//   churning         200 keep-alive connections, one per address, each back at once when closed.
// Every run is bounded in sessions and every wait has a time limit, so the run stops by itself.
// Prints a table: per attack the share of the client's sessions served and its median session
// time against the run without attack. Checks: under the first three attacks at least 95 % served
// and the median within 3 times the quiet one; the churning one is measured only. Exit code 0
// when the checks hold.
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
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace rawclient;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kAttackers = 200; // half keep alive only, half silent after the call-back
constexpr auto kSessionEvery = 100ms;
constexpr auto kComeBackAfter = 100ms;

bool replyIs(const Received& r, const std::string& text) {
    return r.complete && r.bytes == std::string("\0\0", 2) + text + "\x04";
}

// One session of the well-behaved client; its time when it was served, else the step it was lost
// at in lostAt.
std::optional<Clock::duration> wellBehavedSession(std::uint16_t port, std::string& lostAt) {
    const auto start = Clock::now();
    const auto lost = [&lostAt](const char* step) {
        lostAt = step;
        return std::nullopt;
    };
    Handshake handshake;
    if (!handshake.start(port) || !replyIs(handshake.connectReply, "accept"))
        return lost("connect");
    handshake.first.close();
    const Socket session = handshake.awaitCallback(5s);
    if (!session.valid())
        return lost("call-back");
    const Received signOn = roundTrip(
        session, callMessage("ZNS AV CODE", "0", {{'0', encryptWith("DEMO1234;DEMO1234!", 3, 11)}}), 5s);
    if (!signOn.complete || signOn.bytes.find("\r\n") == std::string::npos)
        return lost("sign-on");
    if (!replyIs(
            roundTrip(session,
                      callMessage("KQM CREATE CONTEXT", "0", {{'0', encryptWith("RQ WAIT LIST GUI", 11, 3)}}),
                      5s),
            "1"))
        return lost("context");
    if (!replyIs(roundTrip(session, goodbyeMessage(), 5s), ""))
        return lost("goodbye");
    return Clock::now() - start;
}

struct ClientRun {
    int sessions = 0;
    std::vector<Clock::duration> served;
    std::map<std::string, int> lostAt; // sessions not served, by the step they were lost at

    double servedShare() const { return sessions ? double(served.size()) / sessions : 0; }
    double medianMs() {
        if (served.empty())
            return 0;
        std::nth_element(served.begin(), served.begin() + served.size() / 2, served.end());
        return std::chrono::duration<double, std::milli>(served[served.size() / 2]).count();
    }
    std::string lost() const {
        std::string text;
        for (const auto& [step, count] : lostAt)
            text += (text.empty() ? "" : ", ") + std::to_string(count) + " at " + step;
        return text.empty() ? "-" : text;
    }
};

ClientRun runClient(std::uint16_t port, int sessions) {
    ClientRun run;
    auto next = Clock::now();
    for (int i = 0; i < sessions; ++i) {
        std::this_thread::sleep_until(next); // the client's pace, not a wait for the host
        next += kSessionEvery;
        ++run.sessions;
        std::string lostAt;
        if (const auto time = wellBehavedSession(port, lostAt))
            run.served.push_back(*time);
        else
            ++run.lostAt[lostAt];
    }
    return run;
}

enum class Kind { SilentAfterCallback, KeepAliveOnly };

// One attacking connection after another until stopped; every wait ends within a second.
void attack(std::uint16_t port, Kind kind, std::string source, Clock::duration comeBackAfter,
            const std::atomic<bool>& stop, std::atomic<int>& connections) {
    for (bool first = true; !stop; first = false) {
        if (!first)
            std::this_thread::sleep_for(comeBackAfter);
        ++connections;
        Handshake handshake;
        if (!handshake.start(port, source, source.c_str()) || !replyIs(handshake.connectReply, "accept"))
            continue;
        handshake.first.close();
        const Socket session = handshake.awaitCallback(5s);
        const std::string keepAlive = callMessage("KQM IM HERE", "1.106", {});
        while (!stop && session.valid()) {
            if (kind == Kind::SilentAfterCallback
                    ? closedByPeer(session, 500ms)
                    : !roundTrip(session, keepAlive, 1s).complete || closedByPeer(session, 500ms))
                break;
        }
    }
}

struct Attack {
    const char* name;
    std::function<std::string(int attacker)> source;
    Clock::duration comeBackAfter;
    bool checked; // held to the 95 % and 3 times; else measured only
};

// The client's run while the attack is in place (once every attacker has made its first
// connection); the host's evictions meanwhile go to evicted.
ClientRun underAttack(tarvikhost::SimulatedHost& host, const Attack& attack, int sessions, int& evicted) {
    const std::uint16_t port = host.server().port();
    std::atomic<bool> stop{false};
    std::atomic<int> connections{0};
    std::vector<std::thread> attackers;
    const int evictedBefore = host.server().connectionsEvicted();
    for (int i = 0; i < kAttackers; ++i)
        attackers.emplace_back(::attack, port, i % 2 ? Kind::KeepAliveOnly : Kind::SilentAfterCallback,
                               attack.source(i), attack.comeBackAfter, std::cref(stop),
                               std::ref(connections));
    while (connections < kAttackers)
        std::this_thread::sleep_for(10ms);
    ClientRun run = runClient(port, sessions);
    stop = true;
    for (std::thread& t : attackers)
        t.join();
    evicted = host.server().connectionsEvicted() - evictedBefore;
    // The host's places empty before the next attack.
    while (host.server().connectionCount() > 0)
        std::this_thread::sleep_for(10ms);
    return run;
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
    if (!host.server().listen("127.0.0.1", 0)) {
        std::fprintf(stderr, "%s\n", host.server().errorString().c_str());
        return 2;
    }
    const std::uint16_t port = host.server().port();

    runClient(port, 5); // the database and the code cipher's first use
    ClientRun quiet = runClient(port, sessions);
    const double quietMedian = quiet.medianMs();
    std::printf("%-16s %9s %8s %10s %13s %9s  %s\n", "attack", "served", "share", "median ms", "median ratio",
                "evicted", "lost");
    std::printf("%-16s %4zu/%-4d %7.1f%% %10.1f %13.2f %9s  %s\n", "none", quiet.served.size(), quiet.sessions,
                100 * quiet.servedShare(), quietMedian, 1.0, "-", quiet.lost().c_str());
    std::fflush(stdout);

    const auto each = [](int attacker) { return "127.0.1." + std::to_string(1 + attacker); };
    const Attack attacks[] = {
        {"one address", [](int) { return std::string("127.0.0.2"); }, kComeBackAfter, true},
        {"200 addresses", each, kComeBackAfter, true},
        {"its own address", [](int) { return std::string("127.0.0.1"); }, kComeBackAfter, true},
        {"churning", each, Clock::duration::zero(), false},
    };
    bool ok = quiet.servedShare() == 1.0 && quietMedian > 0;
    for (const Attack& attack : attacks) {
        int evicted = 0;
        ClientRun run = underAttack(host, attack, sessions, evicted);
        const double ratio = run.medianMs() / quietMedian;
        const bool held = run.servedShare() >= 0.95 && run.medianMs() > 0 && ratio <= 3.0;
        std::printf("%-16s %4zu/%-4d %7.1f%% %10.1f %13.2f %9d  %s%s\n", attack.name, run.served.size(),
                    run.sessions, 100 * run.servedShare(), run.medianMs(), ratio, evicted, run.lost().c_str(),
                    attack.checked ? (held ? "" : "  FAILED (at least 95 %, at most 3 times)")
                                   : "  (measured)");
        std::fflush(stdout);
        ok = ok && (held || !attack.checked);
    }
    std::printf("%s\n", ok ? "load run passed" : "load run FAILED");
    return ok ? 0 : 1;
}
