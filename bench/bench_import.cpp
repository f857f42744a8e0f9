// Imports per second of one client against the simulated host on loopback, through the broker
// (silent sign-on, context opened), side by side with a host procedure that does nothing: the
// difference is the host's checks plus the durable SQLite commit of every accepted entry.
#include "../tests/support/LoopbackHost.h"
#include "BenchSeed.h"

#include "MemoryRegistry.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kPatients = 50000;
const char* const kNoop = "ZZ BENCH NOOP";

// The k-th distinct record: 16 modifiers per patient.
std::string record(std::int64_t k) {
    static const char* const kinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};
    // Sixteen values of k in a row share a patient. With k = 21 the patient is 2, the type 2 and
    // the modifier "POSITION 2", one of the four positions in the seed. The records repeat only
    // after 16 * 50,000 = 800,000 values.
    const std::int64_t patient = 1 + (k / 16) % kPatients;
    const int type = 1 + int(k % 16) / 4;
    const std::string modifier = std::string(kinds[type - 1]) + " " + std::to_string(1 + k % 4);
    // The type's number is followed by one slot per type, and only the slot of the chosen type is
    // filled. For k = 21 the result is "BENCH,P2^^BENCH HOSPITAL^2^^^POSITION 2^^^^01/15/2027".
    std::string r = "BENCH,P" + std::to_string(patient) + "^^BENCH HOSPITAL^" + std::to_string(type) + "^";
    for (int t = 1; t <= 4; ++t)
        r += "^" + (t == type ? modifier : std::string());
    return r + "^^01/15/2027";
}

class Session {
public:
    Session() {
        const QString seed = dir_.filePath(QStringLiteral("seed.json"));
        // The seed must be on disk before the host is given its path, and the empty procedure is
        // set before the host starts to listen.
        benchseed::writeSeed(seed, kPatients);
        host_ = std::make_unique<tarviktest::LoopbackHost>(seed.toStdString());
        tarvikhost::HostServer& server = (*host_)->server();
        server.setProcedure(kNoop,
                            [](const tarvikhost::HostCall&) { return tarvikhost::HostReply::value("1"); });
        if (!host_->listen())
            throw std::runtime_error(server.errorString());
        Registry::install(&registry_);
        broker_ = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker_, server.port(), benchseed::kAccessCode, benchseed::kVerifyCode);
        broker_->setConnected(true);
        if (!broker_->Connected() || !broker_->CreateContext("RQ WAIT LIST GUI"))
            throw std::runtime_error("sign-on failed: " + broker_->LastError);
    }
    ~Session() {
        // The client goes first, while its host still exists. The registry is uninstalled last,
        // before the member it points to is destroyed.
        broker_.reset();
        host_.reset();
        Registry::install(nullptr);
    }

    std::string call(const char* procedure, const std::string& literal) {
        broker_->setRemoteProcedure(procedure);
        broker_->Param()[0].ParamType = ptLiteral;
        broker_->Param()[0].Value = literal;
        return broker_->CallToString();
    }

private:
    // Declared first and so destroyed last: the directory with the seed outlasts the host.
    QTemporaryDir dir_;
    MemoryRegistry registry_;
    std::unique_ptr<tarviktest::LoopbackHost> host_;
    std::unique_ptr<TRPCBroker> broker_;
};

Session& session() {
    static Session instance;
    return instance;
}

void BM_ImportThroughBroker(benchmark::State& state) {
    // Static, because the library calls this function again with larger iteration counts: the
    // numbering goes on, so a later call doesn't send entries the host already holds.
    static std::int64_t next = 0;
    Session& host = session();
    for (auto _ : state) {
        if (host.call("RQ W/L IMPORT API", record(next++)) != "1")
            state.SkipWithError("an import was refused");
    }
    state.SetItemsProcessed(state.iterations());
}
// Wall time, since CPU time would leave out the waits for the reply and the disk.
BENCHMARK(BM_ImportThroughBroker)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NoopProcedureThroughBroker(benchmark::State& state) {
    // Starting again at 0 does no harm here: the empty procedure ignores its parameters and stores
    // nothing.
    std::int64_t k = 0;
    Session& host = session();
    for (auto _ : state) {
        if (host.call(kNoop, record(k++)) != "1")
            state.SkipWithError("the empty procedure failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NoopProcedureThroughBroker)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
