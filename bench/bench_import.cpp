// Imports per second of one client against the simulated host on loopback, through the broker
// (silent sign-on, context opened), side by side with a host procedure that does nothing: the
// difference is the host's checks plus the durable SQLite commit of every accepted entry.
#include "../tests/support/LoopbackHost.h"

#include "MemoryRegistry.h"
#include "Registry.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr int kPatients = 50000;
const char* const kNoop = "ZZ BENCH NOOP";

QJsonArray entries(const char* prefix, int count) {
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{"id", QString::number(i)},
                                {"name", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)}});
    return list;
}

// A seed with enough patients that every iteration imports a new entry.
void writeSeed(const QString& path) {
    QJsonArray patients;
    for (int i = 1; i <= kPatients; ++i)
        patients.append(
            QJsonObject{{"id", QString::number(100000 + i)}, {"name", QStringLiteral("BENCH,P%1").arg(i)}});
    QJsonArray procedures{"RQ W/L IMPORT API"};
    const QJsonObject seed{
        {"settings", QJsonObject{{"serverName", "BENCH"}, {"volume", "V"}, {"uci", "U"}}},
        {"introText", QJsonArray{"bench"}},
        {"contexts", QJsonObject{{"RQ WAIT LIST GUI", procedures}}},
        {"users", QJsonArray{QJsonObject{{"userNumber", "1"},
                                         {"accessCode", "BENCH123"},
                                         {"verifyCode", "BENCH123!"},
                                         {"info", QJsonArray{"1", "B", "B", "", "", "", "", "B"}},
                                         {"contexts", QJsonArray{"RQ WAIT LIST GUI"}}}}},
        {"institutions", QJsonArray{QJsonObject{{"name", "BENCH HOSPITAL"}, {"station", "1"}}}},
        {"teams", entries("TEAM", 4)},
        {"positions", entries("POSITION", 4)},
        {"services", entries("SERVICE", 4)},
        {"clinics", entries("CLINIC", 4)},
        {"patients", patients},
    };
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(seed).toJson(QJsonDocument::Compact)) < 0)
        throw std::runtime_error("cannot write the bench seed");
}

// The k-th distinct record: 16 modifiers per patient.
std::string record(std::int64_t k) {
    static const char* const kinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};
    const std::int64_t patient = 1 + (k / 16) % kPatients;
    const int type = 1 + int(k % 16) / 4;
    const std::string modifier = std::string(kinds[type - 1]) + " " + std::to_string(1 + k % 4);
    std::string r = "BENCH,P" + std::to_string(patient) + "^^BENCH HOSPITAL^" + std::to_string(type) + "^";
    for (int t = 1; t <= 4; ++t)
        r += "^" + (t == type ? modifier : std::string());
    return r + "^^01/15/2027";
}

class Session {
public:
    Session() {
        const QString seed = dir_.filePath(QStringLiteral("seed.json"));
        writeSeed(seed);
        host_ = std::make_unique<tarviktest::LoopbackHost>(seed.toStdString());
        tarvikhost::HostServer& server = (*host_)->server();
        server.setProcedure(kNoop,
                            [](const tarvikhost::HostCall&) { return tarvikhost::HostReply::value("1"); });
        if (!host_->listen())
            throw std::runtime_error(server.errorString());
        Registry::install(&registry_);
        broker_ = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker_, server.port(), "BENCH123", "BENCH123!");
        broker_->setConnected(true);
        if (!broker_->Connected() || !broker_->CreateContext("RQ WAIT LIST GUI"))
            throw std::runtime_error("sign-on failed: " + broker_->LastError);
    }
    ~Session() {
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
    static std::int64_t next = 0;
    Session& host = session();
    for (auto _ : state) {
        if (host.call("RQ W/L IMPORT API", record(next++)) != "1")
            state.SkipWithError("an import was refused");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImportThroughBroker)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NoopProcedureThroughBroker(benchmark::State& state) {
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
