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
#include "../tests/host/test_hostserver_client.h"
#include "Hash.h"
#include "SimulatedHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

using namespace rawclient;

namespace {

constexpr int kImports = 20; // per client: 16 distinct records, then the first 4 again
constexpr int kEchoes = 5;
const char* const kEcho = "ZZ LOAD ECHO";
const char* const kModifierKinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};

QJsonArray named(const char* prefix, int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)},
                                {"name", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)}});
    return list;
}

QString accessCode(int client) {
    return QStringLiteral("LOAD%1").arg(client, 4, 10, QLatin1Char('0'));
}
QString verifyCode(int client) {
    return QStringLiteral("VERIFY%1!").arg(client, 4, 10, QLatin1Char('0'));
}

// One user per client: the host counts a sign-on attempt before it checks the codes, so that
// attempts at once cannot check more guesses than its limit, and many sign-ons at once with one
// access code would be refused as locked.
bool writeSeed(const QString& path, int users, int patients) {
    QJsonArray userList;
    for (int i = 0; i < users; ++i)
        userList.append(
            QJsonObject{{"userNumber", QString::number(i + 1)},
                        {"accessCode", accessCode(i)},
                        {"verifyCode", verifyCode(i)},
                        {"info", QJsonArray{QString::number(i + 1), "L", "L", "", "", "", "", "L"}},
                        {"contexts", QJsonArray{"RQ WAIT LIST GUI"}}});
    QJsonArray patientList;
    for (int i = 0; i < patients; ++i)
        patientList.append(
            QJsonObject{{"id", QString::number(100000 + i)}, {"name", QStringLiteral("LOAD,P%1").arg(i)}});
    const QJsonObject seed{
        {"settings", QJsonObject{{"serverName", "LOAD"}, {"volume", "V"}, {"uci", "U"}}},
        {"introText", QJsonArray{"load"}},
        {"contexts", QJsonObject{{"RQ WAIT LIST GUI", QJsonArray{"RQ W/L IMPORT API"}}}},
        {"users", userList},
        {"institutions", QJsonArray{QJsonObject{{"name", "LOAD HOSPITAL"}, {"station", "1"}}}},
        {"teams", named("TEAM", 4)},
        {"positions", named("POSITION", 4)},
        {"services", named("SERVICE", 4)},
        {"clinics", named("CLINIC", 4)},
        {"patients", patientList},
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) > 0;
}

// Record k (0 to 15) of a patient: one of four modifiers for each of the four types.
std::string record(int patient, int k) {
    const int type = 1 + (k % 16) / 4;
    const std::string modifier = std::string(kModifierKinds[type - 1]) + " " + std::to_string(1 + k % 4);
    std::string r = "LOAD,P" + std::to_string(patient) + "^^LOAD HOSPITAL^" + std::to_string(type) + "^";
    for (int t = 1; t <= 4; ++t)
        r += "^" + (t == type ? modifier : std::string());
    return r + "^^01/15/2027";
}

// The reply text of a whole reply; a refusal (first packet) as "refused: " and its text.
std::string replyText(const Received& r) {
    if (!r.complete)
        return "<no reply>";
    const std::size_t first = static_cast<unsigned char>(r.bytes[0]);
    if (first > 0)
        return "refused: " + r.bytes.substr(1, first);
    const std::size_t second = static_cast<unsigned char>(r.bytes[first + 1]);
    const std::size_t start = first + 2 + second;
    return r.bytes.substr(start, r.bytes.size() - start - 1);
}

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
    Handshake handshake;
    ++tally.requests;
    if (!handshake.start(port) || replyText(handshake.connectReply) != "accept")
        return fail("connect", replyText(handshake.connectReply));
    handshake.first.close();
    const Socket session = handshake.awaitCallback(limit);
    if (!session.valid())
        return fail("call-back", "none");
    const auto call = [&](const std::string& procedure, const std::string& literal) {
        ++tally.requests;
        return replyText(roundTrip(session, callMessage(procedure, "0", {{'0', literal}}), limit));
    };
    const int a = client % kCipherRowCount, b = (client + 7) % kCipherRowCount;
    const std::string codes = (accessCode(client) + ";" + verifyCode(client)).toStdString();
    const std::string signOn = call("ZNS AV CODE", encryptWith(codes, a, b));
    if (signOn.rfind(std::to_string(client + 1) + "\r\n", 0) != 0)
        return fail("sign-on", signOn);
    const std::string context = call("KQM CREATE CONTEXT", encryptWith("RQ WAIT LIST GUI", b, a));
    if (context != "1")
        return fail("context", context);

    const std::string patientName = "LOAD,P" + std::to_string(patient);
    for (int k = 0; k < kImports; ++k) {
        if (k % (kImports / kEchoes) == 0) {
            const std::string mine =
                std::to_string(client) + ":" + std::to_string(patient) + ":" + std::to_string(k);
            const std::string echo = call(kEcho, mine);
            if (echo != mine)
                ++(echo.find(':') != std::string::npos ? tally.misrouted : tally.failures);
        }
        const std::string answer = call("RQ W/L IMPORT API", record(patient, k % 16));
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
    if (replyText(roundTrip(session, goodbyeMessage(), limit)) != "")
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
    if (!writeSeed(seed, clients, clients * waves)) {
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
