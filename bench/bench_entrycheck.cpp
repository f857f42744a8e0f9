// Check Entries at scale: 100,000 records checked against the host's lists (fetched once from the
// simulated host on loopback, then held), side by side with reading the same file. A record mixes
// listed and unlisted institutions and modifiers, every type and dates in both fixed forms, some
// not real dates, so that every rule runs.
//   bench_entrycheck --benchmark_enable_random_interleaving=true --benchmark_repetitions=6
#include "../tests/support/LoopbackHost.h"

#include "EntryCheck.h"
#include "ImportFile.h"
#include "MemoryRegistry.h"
#include "RecordTable.h"
#include "Registry.h"

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

const char* const kSeed = TARVIK_SOURCE_DIR "/host/data/demo-seed.json";
constexpr int kRecords = 100000;

QByteArray importFile(int records) {
    static const char* const institutions[] = {"TARVIK MAIN", "TARVIK NORTH CLINIC", "TARVIK EAST",
                                               "TARVIK RIVERSIDE"};
    static const char* const modifiers[] = {"RED TEAM", "BLUE TEAM NURSE", "CARDIOLOGY", "SKIN CARE CLINIC",
                                            "PURPLE TEAM"};
    QByteArray file;
    for (int i = 0; i < records; ++i) {
        file += "\"PATIENT" + QByteArray::number(i) + ",FIRST\",";
        file += institutions[i % 4];
        file += ',' + QByteArray::number(1 + i % 5) + ',' + modifiers[i % 5] + ',';
        if (i % 3 == 0)
            file += QByteArray::number(1 + i % 13) + '/' + QByteArray::number(1 + i % 31) + "/2027";
        else if (i % 3 == 1)
            file += "2027-" + QByteArray::number(10 + i % 3) + '-' + QByteArray::number(10 + i % 19);
        file += ",\r\n";
    }
    return file;
}

HostLists fetchedLists() {
    MemoryRegistry registry;
    Registry::install(&registry);
    tarviktest::LoopbackHost host(kSeed);
    if (!host.listen())
        throw std::runtime_error(host->server().errorString());
    HostLists lists;
    {
        TRPCBroker broker;
        tarviktest::aimAtLoopback(broker, host->server().port(), "DEMO1234", "DEMO1234!");
        broker.setConnected(true);
        if (!broker.CreateContext("RQ WAIT LIST GUI"))
            throw std::runtime_error("sign-on failed: " + broker.LastError);
        lists = fetchHostLists(broker);
    }
    Registry::install(nullptr);
    return lists;
}

const QByteArray& file() {
    static const QByteArray bytes = importFile(kRecords);
    return bytes;
}

void BM_ReadFile(benchmark::State& state) {
    for (auto _ : state) {
        RecordTable table;
        table.load(readImportFile(file()));
        benchmark::DoNotOptimize(table.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadFile)->Unit(benchmark::kMillisecond);

void BM_CheckEntries(benchmark::State& state) {
    static const HostLists lists = fetchedLists();
    RecordTable table;
    table.load(readImportFile(file()));
    std::size_t problems = 0;
    for (auto _ : state)
        problems = checkEntries(table, lists).size();
    state.counters["problems"] = double(problems);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_CheckEntries)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
