// The simulated host under load: 200 clients at once on loopback, each signing on, opening the
// import context, importing 20 records (16 new, 4 repeated, which the host refuses as waiting
// already) and echoing 5 texts of its own, in eight waves. A bounded number of requests in all;
// every read has a time limit, so the run stops by itself.
// Checks: every reply belongs to its client (echoes come back to their sender, a refusal names the
// sender's patient), the database holds exactly the entries answered "1", and the heap in use
// stays flat: the database's page cache fills over the first five waves (about 2 MB), and the last
// three waves must lie within 256 KiB of each other. Exit code 0 when all hold.
//
//   load_host [--clients=N] [--waves=N]
#include "../tests/support/RawImportSession.h"
#include "SimulatedHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kImports = 20; // per client: 16 distinct records, then the first 4 again
constexpr int kEchoes = 5;
const char* const kEcho = "ZZ LOAD ECHO";
struct Tally {
    std::atomic<int> accepted{0};
    std::atomic<int> duplicates{0}; // refused as waiting already, naming the client's patient
    std::atomic<int> misrouted{0};  // a reply that belongs to another client
    std::atomic<int> failures{0};   // anything else: no reply, a refusal, a wrong answer
    std::atomic<int> requests{0};
};

class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

void runClient(std::uint16_t port, int client, int patient, Gate& gate, Tally& tally) {
    const auto limit = std::chrono::seconds(20);
    const auto fail = [&](const char* what, const std::string& detail) {
        ++tally.failures;
        std::fprintf(stderr, "client %d: %s: %s\n", client, what, detail.c_str());
    };
    gate.wait();
    rawimport::Session session;
    tally.requests += 3;
    if (!session.open(port, client, limit))
        return fail("sign-on", session.error());
    const auto call = [&](const std::string& procedure, const std::string& literal) {
        ++tally.requests;
        return session.call(procedure, literal);
    };

    const std::string patientName = "LOAD,P" + std::to_string(patient);
    for (int k = 0; k < kImports; ++k) {
        if (k % (kImports / kEchoes) == 0) {
            const std::string mine =
                std::to_string(client) + ":" + std::to_string(patient) + ":" + std::to_string(k);
            const std::string echo = call(kEcho, mine);
            if (echo != mine)
                ++(echo.find(':') != std::string::npos ? tally.misrouted : tally.failures);
        }
        const std::string answer = call("RQ W/L IMPORT API", rawimport::record(patient, k % 16));
        if (answer == "1" && k < 16) {
            ++tally.accepted;
        } else if (k >= 16 && answer.rfind("-1^", 0) == 0 &&
                   answer.find(patientName + " ") != std::string::npos &&
                   answer.find("already waiting") != std::string::npos) {
            ++tally.duplicates;
        } else if (answer.find("LOAD,P") != std::string::npos &&
                   answer.find(patientName + " ") == std::string::npos) {
            ++tally.misrouted;
        } else {
            fail("import", answer);
        }
    }
    ++tally.requests;
    if (!session.goodbye())
        fail("goodbye", "no reply");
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
    const int clients = option(argc, argv, "clients", 200);
    const int waves = std::max(3, option(argc, argv, "waves", 8));
    QTemporaryDir dir;
    const QString seed = dir.filePath("seed.json");
    if (!rawimport::writeSeed(seed, clients, clients * waves)) {
        std::fprintf(stderr, "cannot write the seed\n");
        return 2;
    }
    tarvikhost::SimulatedHost host(seed.toStdString(), dir.filePath("host.db").toStdString());
    host.server().setKeepRawRequests(false);
    tarvikhost::ServerLimits limits = host.server().limits();
    limits.maxConnections = clients + 16;
    // Every client of a wave is in its handshake at once, all from the one loopback address.
    limits.maxHandshakes = clients + 16;
    limits.maxHandshakesPerAddress = clients + 16;
    host.server().setLimits(limits);
    host.server().setProcedure(kEcho, [](const tarvikhost::HostCall& call) {
        return tarvikhost::HostReply::value(call.params.empty() ? "" : call.params[0].value);
    });
    if (!host.server().listen("127.0.0.1", 0)) {
        std::fprintf(stderr, "%s\n", host.server().errorString().c_str());
        return 2;
    }

    Tally tally;
    std::vector<std::size_t> heap;
    const auto start = std::chrono::steady_clock::now();
    for (int wave = 0; wave < waves; ++wave) {
        Gate gate;
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back(runClient, host.server().port(), c, wave * clients + c, std::ref(gate),
                                 std::ref(tally));
        const auto waveStart = std::chrono::steady_clock::now();
        gate.open();
        for (std::thread& t : threads)
            t.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - waveStart).count();
        heap.push_back(mallinfo2().uordblks);
        std::printf("wave %d: %d clients in %.2f s, heap in use %zu bytes, sessions left %d\n", wave + 1,
                    clients, seconds, heap.back(), host.sessionCount());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::size_t stored = host.store().waitListEntries().size();
    const int expected = clients * waves * 16;
    std::printf(
        "requests %d in %.2f s (%.0f/s); accepted %d (expected %d), stored %zu, duplicates refused %d, "
        "misrouted %d, failures %d\n",
        tally.requests.load(), seconds, tally.requests / seconds, tally.accepted.load(), expected, stored,
        tally.duplicates.load(), tally.misrouted.load(), tally.failures.load());
    const auto [low, high] = std::minmax_element(heap.end() - 3, heap.end());
    const bool flat = *high - *low <= 256 * 1024;
    std::printf("heap in use over the last three waves: %zu to %zu bytes\n", *low, *high);
    const bool ok = tally.misrouted == 0 && tally.failures == 0 && tally.accepted == expected &&
                    stored == std::size_t(tally.accepted) &&
                    tally.duplicates == clients * waves * (kImports - 16) && flat;
    std::printf("%s\n", ok ? "load run passed" : "load run FAILED");
    return ok ? 0 : 1;
}
