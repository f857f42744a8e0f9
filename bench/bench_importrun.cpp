// What the import run adds to the calls it makes: 10,000 records through ImportRun against the
// simulated host with an import procedure that does nothing, side by side with 10,000 bare broker
// calls of the same records. The run's share is the table reads and writes, the record building
// and checks, the reply reading, the event processing after each call and the end sort.
// The desktop case is the same run started from the main window (offscreen), with its status
// text, progress bar, log pane and the window's event processing after each call.
// On a shared machine compare medians of interleaved runs:
//   bench_importrun --benchmark_enable_random_interleaving=true --benchmark_repetitions=6
#include "ImportFile.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "MemoryRegistry.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "Registry.h"
#include "SimulatedHost.h"
#include "Trpcb.h"
#include "UnitFrmMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 10000;
const char* const kSeed = TARVIK_SOURCE_DIR "/tests/data/host-seed.json";

// An import file of kRecords distinct records of all four types.
QByteArray importFile() {
    static const char* const modifiers[] = {"RED TEAM", "RED DOCTOR", "CARDIOLOGY", "EYE CLINIC"};
    QByteArray file;
    for (int i = 0; i < kRecords; ++i) {
        const int type = 1 + i % 4;
        file += "\"PATIENT," + QByteArray::number(i) + "\",HOME HOSPITAL," + QByteArray::number(type) + "," +
                modifiers[type - 1] + ",01/15/2027,\r\n";
    }
    return file;
}

class Session {
public:
    Session() {
        Registry::install(&registry_);
        host_ = std::make_unique<tarvikhost::SimulatedHost>(
            kSeed, dir_.filePath(QStringLiteral("host.db")).toStdString());
        host_->server().setKeepRawRequests(false);
        host_->server().setProcedure(
            kImportProcedure, [](const tarvikhost::HostCall&) { return tarvikhost::HostReply::value("1"); });
        if (!host_->server().listen("127.0.0.1", 0))
            throw std::runtime_error(host_->server().errorString());
        broker_ = std::make_unique<TRPCBroker>();
        signOn(*broker_);
        file_ = importFile();
    }

    // Connects and signs on silently, with the wait-list context open.
    void signOn(TRPCBroker& broker) const {
        broker.setServer("127.0.0.1");
        broker.ListenerPort = host_->server().port();
        broker.KernelLogIn = false;
        broker.LogIn().AccessCode = "ONE12345";
        broker.LogIn().VerifyCode = "ONEVERIFY1";
        broker.setConnected(true);
        if (!broker.Connected() || !broker.CreateContext("RQ WAIT LIST GUI"))
            throw std::runtime_error("sign-on failed: " + broker.LastError);
    }
    ~Session() {
        broker_.reset();
        host_.reset();
        Registry::install(nullptr);
    }

    TRPCBroker& broker() { return *broker_; }
    const QByteArray& file() const { return file_; }

private:
    QTemporaryDir dir_;
    MemoryRegistry registry_;
    std::unique_ptr<tarvikhost::SimulatedHost> host_;
    std::unique_ptr<TRPCBroker> broker_;
    QByteArray file_;
};

Session& session() {
    static Session instance;
    return instance;
}

class QuietListener : public ImportRunListener {};

void BM_RunClass(benchmark::State& state) {
    Session& s = session();
    QuietListener listener;
    for (auto _ : state) {
        state.PauseTiming();
        RecordTable table;
        table.load(readImportFile(s.file()));
        state.ResumeTiming();
        ImportRun run(s.broker(), table, listener);
        const ImportRunResult result = run.run();
        if (result.counts.successful != kRecords)
            state.SkipWithError("not every record was imported");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RunClass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_BareBrokerCalls(benchmark::State& state) {
    Session& s = session();
    RecordTable table;
    table.load(readImportFile(s.file()));
    std::vector<std::string> records;
    for (int r = 0; r < table.rowCount(); ++r)
        records.push_back(buildImportRecord({table.text(r, PatientColumn), table.text(r, InstitutionColumn),
                                             table.text(r, TypeColumn), table.text(r, TypeModifierColumn),
                                             table.text(r, DesiredDateColumn)})
                              .bytes);
    TRPCBroker& broker = s.broker();
    for (auto _ : state) {
        for (const std::string& record : records) {
            broker.setRemoteProcedure(kImportProcedure);
            broker.Param()[0].Value = record;
            broker.Param()[0].ParamType = ptLiteral;
            broker.Call();
            if (broker.Results().empty() || broker.Results()[0] != "1")
                state.SkipWithError("a call failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_BareBrokerCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DesktopRun(benchmark::State& state) {
    Session& s = session();
    TFrmMain window;
    s.signOn(window.RPCBroker1);
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        window.records().load(readImportFile(s.file()));
        window.applyState(MainState::FileOpen);
        QApplication::processEvents();
        state.ResumeTiming();
        window.ImporttoTarvik1Click();
        if (window.statusText() != QStringLiteral("10000 Processed 10000 Successful 0 Failed"))
            state.SkipWithError("not every record was imported");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DesktopRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    // The desktop case needs widgets, never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
