// The simulated host's commit path: entries per second that the host stores for 1 and 16 sessions
// importing at once on loopback (each entry a round trip, its checks and its durable commit),
// side by side with SQLite's own loop on the host's schema and settings (WAL, synchronous=FULL,
// one transaction per entry: the duplicate check and the insert, statements prepared once) in
// the same run and on the same disk, the two taking turns in short slices. per_sqlite_loop is the
// host's entries per second over the loop's.
//   bench_hostcommit [--benchmark_repetitions=3]
#include "../tests/support/LoopbackHost.h"
#include "../tests/support/RawImportSession.h"

#include "HostStore.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxSessions = 16;
constexpr int kPatients = 100000;
constexpr int kEntriesPerRun = 4000; // the host's, over all sessions of a run
constexpr int kSliceEntries = 64;    // the host's in one slice
constexpr int kLoopSliceEntries = 32;

std::atomic<int> nextPatient{0}; // the host stores one entry per patient

void check(int rc, sqlite3* db, const char* doing) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string("cannot ") + doing + ": " + sqlite3_errmsg(db));
}

// The host's transaction for one entry, on SQLite's C interface.
class SqliteLoop {
public:
    explicit SqliteLoop(const std::string& path) {
        check(sqlite3_open(path.c_str(), &db_), db_, "open");
        for (const char* statement : tarvikhost::HostStore::schema())
            check(sqlite3_exec(db_, statement, nullptr, nullptr, nullptr), db_, statement);
        check(sqlite3_prepare_v2(db_, tarvikhost::HostStore::kFindEntrySql, -1, &find_, nullptr), db_,
              "prepare");
        check(sqlite3_prepare_v2(db_, tarvikhost::HostStore::kInsertEntrySql, -1, &insert_, nullptr), db_,
              "prepare");
    }
    ~SqliteLoop() {
        sqlite3_finalize(find_);
        sqlite3_finalize(insert_);
        sqlite3_close(db_);
    }

    void add(int patient, int k) {
        const std::string id = std::to_string(100000 + patient);
        const std::string modifier = std::to_string(1 + k % 4);
        check(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin");
        sqlite3_bind_text(find_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(find_, 2, 1 + k / 4);
        sqlite3_bind_text(find_, 3, modifier.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(find_) == SQLITE_ROW)
            throw std::runtime_error("entry stored twice");
        sqlite3_reset(find_);
        const std::string record = rawimport::record(patient, k);
        sqlite3_bind_text(insert_, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert_, 2, 1 + k / 4);
        sqlite3_bind_text(insert_, 3, modifier.c_str(), -1, SQLITE_TRANSIENT);
        std::size_t from = 0;
        for (int piece = 0; piece < 11; ++piece) {
            const std::size_t to = std::min(record.find('^', from), record.size());
            sqlite3_bind_text(insert_, 4 + piece, record.data() + from, int(to - from), SQLITE_TRANSIENT);
            from = to + 1;
        }
        sqlite3_bind_text(insert_, 15, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 16, "2027-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
        check(sqlite3_step(insert_), db_, "insert");
        sqlite3_reset(insert_);
        check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* find_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
};

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}

// A clock of the time spent in some slices of a run.
struct Slices {
    double seconds = 0;
    double entries = 0;
    double rate() const { return entries / seconds; }
};

template <typename Work> void timed(Slices& slices, int entries, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    slices.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slices.entries += entries;
}

// One host for all runs, serving kMaxSessions users.
class Host {
public:
    Host() {
        const QString seed = workDir().filePath(QStringLiteral("seed.json"));
        if (!rawimport::writeSeed(seed, kMaxSessions, kPatients))
            throw std::runtime_error("cannot write the seed");
        host_ = std::make_unique<tarviktest::LoopbackHost>(seed.toStdString());
        (*host_)->server().setKeepRawRequests(false);
        if (!host_->listen())
            throw std::runtime_error((*host_)->server().errorString());
    }
    std::uint16_t port() { return (*host_)->server().port(); }

private:
    std::unique_ptr<tarviktest::LoopbackHost> host_;
};

Host& host() {
    static Host instance;
    return instance;
}

void BM_HostImports(benchmark::State& state) {
    const int sessions = int(state.range(0));
    std::vector<std::unique_ptr<rawimport::Session>> open;
    for (int user = 0; user < sessions; ++user) {
        open.push_back(std::make_unique<rawimport::Session>());
        if (!open.back()->open(host().port(), user, std::chrono::seconds(10))) {
            state.SkipWithError(("sign-on failed: " + open.back()->error()).c_str());
            return;
        }
    }
    // The disk's sync time changes from second to second on a shared machine: the host and the
    // loop take turns in short slices, and each side's rate is over its own slices.
    static int runs = 0;
    SqliteLoop loop(workDir().filePath(QStringLiteral("loop%1.db").arg(++runs)).toStdString());
    int loopEntry = 0;
    const int perSlice = kSliceEntries / sessions; // per session
    Slices hostSlices, loopSlices;
    for (auto _ : state) {
        std::atomic<int> refused{0};
        for (int slice = 0; slice < kEntriesPerRun / kSliceEntries; ++slice) {
            timed(loopSlices, kLoopSliceEntries, [&] {
                for (int i = 0; i < kLoopSliceEntries; ++i, ++loopEntry)
                    loop.add(loopEntry / 16, loopEntry % 16);
            });
            timed(hostSlices, perSlice * sessions, [&] {
                std::vector<std::thread> threads;
                for (int s = 0; s < sessions; ++s)
                    threads.emplace_back([&, s] {
                        for (int i = 0; i < perSlice; ++i) {
                            const int patient = nextPatient++;
                            if (open[std::size_t(s)]->import(rawimport::record(patient, 0)) != "1")
                                ++refused;
                        }
                    });
                for (std::thread& thread : threads)
                    thread.join();
            });
        }
        state.SetIterationTime(hostSlices.seconds);
        if (refused > 0)
            state.SkipWithError("an entry was not stored");
    }
    const double entries = hostSlices.entries;
    state.SetItemsProcessed(std::int64_t(entries));
    state.counters["entries_per_s"] = hostSlices.rate();
    state.counters["loop_entries_per_s"] = loopSlices.rate();
    state.counters["per_sqlite_loop"] = hostSlices.rate() / loopSlices.rate();
    for (auto& session : open)
        session->goodbye();
}
BENCHMARK(BM_HostImports)
    ->ArgName("sessions")
    ->Arg(1)
    ->Arg(kMaxSessions)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
