// What the run journal costs a run now that each send line is on the disk before its call goes
// out: the same records imported without and with the journal, back to back in alternating order,
// on loopback and through a relay that adds 10 ms each way (a 20 ms round trip), with one session
// and with eight. The host accepts each entry without checking or storing it, which leaves the
// client's share. "journalled_over_plain" is the ratio of the summed times, "median_pair_ratio"
// the median of the pairs' own ratios.
//   bench_journalcost [--records=N]   (default 400 over the relay, 20 times that on loopback)
#include "../tests/support/LoopbackHost.h"
#include "BenchSeed.h"
#include "BenchFlags.h"
#include "LatencyRelay.h"
#include "PairedCost.h"

#include "ImportFile.h"
#include "ImportRun.h"
#include "FurtherSessions.h"
#include "MemoryRegistry.h"
#include "RecordTable.h"
#include "Registry.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

int relayRecords = 400;

class QuietListener : public ImportRunListener {};

// The host, and the relay in front of it when delayed.
class Setup {
public:
    explicit Setup(bool delayed, int records) : host_(seed(records)) {
        Registry::install(&registry_);
        host_->server().setKeepRawRequests(false);
        host_->server().setProcedure(
            kWaitListImportProcedure, [](const tarvikhost::HostCall&) { return tarvikhost::HostReply::value("1"); });
        if (!host_.listen())
            throw std::runtime_error(host_->server().errorString());
        port_ = host_->server().port();
        if (delayed) {
            relay_.emplace(port_, QStringLiteral("10"));
            port_ = relay_->port();
        }
    }
    ~Setup() { Registry::install(nullptr); }
    bool signOn(TRPCBroker& broker) const {
        tarviktest::aimAtLoopback(broker, port_, benchseed::kAccessCode, benchseed::kVerifyCode);
        broker.setConnected(true);
        return broker.Connected() && broker.CreateContext("RQ WAIT LIST GUI");
    }
    QString path() const { return dir_.filePath(QStringLiteral("cost.csv")); }

private:
    std::string seed(int records) {
        const QString path = dir_.filePath(QStringLiteral("seed.json"));
        benchseed::writeSeed(path, records);
        return path.toStdString();
    }
    QTemporaryDir dir_;
    MemoryRegistry registry_;
    tarviktest::LoopbackHost host_;
    std::optional<RelayProcess> relay_;
    int port_ = 0;
};

// One run of the records with sessions sessions; its time in ms, or a negative number on failure.
double timedRun(const Setup& setup, TRPCBroker& broker, int sessions, const QByteArray& file, bool withJournal) {
    RecordTable table;
    table.load(readImportFile(file));
    auto journal = withJournal ? std::make_unique<RunJournal>(setup.path()) : nullptr;
    QuietListener listener;
    const auto start = std::chrono::steady_clock::now();
    FurtherSessions further(broker, sessions, "RQ WAIT LIST GUI", benchseed::kAccessCode, benchseed::kVerifyCode);
    ImportRun run(table);
    const ImportRunResult result = run.run(further, listener, journal.get());
    if (result.sessions != sessions)
        return -1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (journal)
        journal->remove();
    return result.counts.successful == table.rowCount() ? took.count() : -1;
}

void BM_JournalCost(benchmark::State& state, bool delayed, int sessions) {
    if (delayed && !QFile::exists(kPython)) {
        state.SkipWithError("/usr/bin/python3 is needed for the relay");
        return;
    }
    const int records = delayed ? relayRecords * sessions : relayRecords * 20;
    const Setup setup(delayed, records);
    TRPCBroker broker;
    if (!setup.signOn(broker)) {
        state.SkipWithError("sign-on failed");
        return;
    }
    const QByteArray file = benchseed::importFile(records);
    state.counters["records"] = records;
    measureJournalPairs(state,
                        [&](bool withJournal) { return timedRun(setup, broker, sessions, file, withJournal); });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<BenchFlag> flags{
        {"--records=", "takes a number above 0",
         [](const QString& value) {
             relayRecords = value.toInt();
             return relayRecords >= 1;
         }},
    };
    if (!initializeBenchmarks("bench_journalcost", argc, argv, flags))
        return 1;
    for (const bool delayed : {false, true})
        for (const int sessions : {1, 8})
            benchmark::RegisterBenchmark((std::string("BM_JournalCost/") + (delayed ? "relay20ms" : "loopback") +
                                          "/sessions:" + std::to_string(sessions))
                                             .c_str(),
                                         BM_JournalCost, delayed, sessions)
                ->Iterations(delayed ? 3 : 5)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
