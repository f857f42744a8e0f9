// What the import run adds to the calls it makes: N records through ImportRun against the
// simulated host with an import procedure that does nothing, side by side with N bare broker
// calls of the same records. The run's share is the table reads and writes, the record building
// and checks, the reply reading, the event processing after each call and the end sort.
// BM_TarvikImport runs the same records through the tarvik-import program against the same host:
// a process start, a sign-on, reading and saving the file around the same run. BM_DesktopRun is
// the same run started from the main window (offscreen), with its status text, progress bar, log
// pane, with the run on threads of its own and the window's thread handling its steps.
// On a shared machine compare medians of interleaved runs:
//   bench_importrun --benchmark_enable_random_interleaving=true --benchmark_repetitions=6
#include "../tests/support/LoopbackHost.h"
#include "PairedCost.h"

#include "ImportFile.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "MemoryRegistry.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "Registry.h"
#include "RunJournal.h"
#include "UnitFrmMain.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kSeed = TARVIK_SOURCE_DIR "/tests/data/host-seed.json";
const char* const kAccessCode = "ONE12345";
const char* const kVerifyCode = "ONEVERIFY1";

// An import file of distinct records of all four types.
QByteArray importFile(int records) {
    static const char* const modifiers[] = {"RED TEAM", "RED DOCTOR", "CARDIOLOGY", "EYE CLINIC"};
    QByteArray file;
    for (int i = 0; i < records; ++i) {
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
        host_->server().setKeepRawRequests(false);
        host_->server().setProcedure(
            kWaitListImportProcedure, [](const tarvikhost::HostCall&) { return tarvikhost::HostReply::value("1"); });
        if (!host_.listen())
            throw std::runtime_error(host_->server().errorString());
        broker_ = std::make_unique<TRPCBroker>();
        signOn(*broker_);
    }

    // Connects and signs on silently, with the wait-list context open.
    void signOn(TRPCBroker& broker) {
        tarviktest::aimAtLoopback(broker, port(), kAccessCode, kVerifyCode);
        broker.setConnected(true);
        if (!broker.Connected() || !broker.CreateContext("RQ WAIT LIST GUI"))
            throw std::runtime_error("sign-on failed: " + broker.LastError);
    }
    ~Session() {
        broker_.reset();
        Registry::install(nullptr);
    }

    TRPCBroker& broker() { return *broker_; }
    int port() { return host_->server().port(); }
    const QTemporaryDir& dir() const { return dir_; }

private:
    QTemporaryDir dir_;
    MemoryRegistry registry_;
    tarviktest::LoopbackHost host_{kSeed};
    std::unique_ptr<TRPCBroker> broker_;
};

Session& session() {
    static Session instance;
    return instance;
}

class QuietListener : public ImportRunListener {};

void BM_RunClass(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    const QByteArray file = importFile(records);
    QuietListener listener;
    for (auto _ : state) {
        state.PauseTiming();
        RecordTable table;
        table.load(readImportFile(file));
        state.ResumeTiming();
        ImportRun run(table);
        const ImportRunResult result = run.run(s.broker(), listener);
        if (result.counts.successful != records)
            state.SkipWithError("not every record was imported");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_RunClass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same run with its journal: one write per call and per verdict, a data sync about once a
// second and at the end. Compare with BM_RunClass at the same count.
void BM_RunClassJournalled(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    const QByteArray file = importFile(records);
    const QString path = s.dir().filePath(QStringLiteral("journalled.csv"));
    QuietListener listener;
    for (auto _ : state) {
        state.PauseTiming();
        RecordTable table;
        table.load(readImportFile(file));
        auto journal = std::make_unique<RunJournal>(path);
        state.ResumeTiming();
        ImportRun run(table);
        const ImportRunResult result = run.run(s.broker(), listener, journal.get());
        if (result.counts.successful != records)
            state.SkipWithError("not every record was imported");
        state.PauseTiming();
        journal->remove();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_RunClassJournalled)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The journal's cost as one figure on a shared machine: each iteration runs the same records
// without and with the journal, back to back in alternating order. "journalled_over_plain" is the
// ratio of the two sums, "median_pair_ratio" the median of the iterations' own ratios, which a
// burst of load on one pair does not move. Load that comes and goes falls on both sides alike.
void BM_JournalCost(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    const QByteArray file = importFile(records);
    const QString path = s.dir().filePath(QStringLiteral("cost.csv"));
    QuietListener listener;
    using ms = std::chrono::duration<double, std::milli>;
    const auto timedRun = [&](bool withJournal) {
        RecordTable table;
        table.load(readImportFile(file));
        auto journal = withJournal ? std::make_unique<RunJournal>(path) : nullptr;
        const auto start = std::chrono::steady_clock::now();
        ImportRun run(table);
        const ImportRunResult result = run.run(s.broker(), listener, journal.get());
        const ms took = std::chrono::steady_clock::now() - start;
        if (journal)
            journal->remove();
        return result.counts.successful == records ? took.count() : -1.0;
    };
    measureJournalPairs(state, timedRun);
}
BENCHMARK(BM_JournalCost)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_BareBrokerCalls(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    RecordTable table;
    table.load(readImportFile(importFile(records)));
    std::vector<std::string> importRecords;
    for (int r = 0; r < table.rowCount(); ++r)
        importRecords.push_back(
            buildImportRecord({table.text(r, PatientColumn), table.text(r, InstitutionColumn),
                               table.text(r, TypeColumn), table.text(r, TypeModifierColumn),
                               table.text(r, DesiredDateColumn)})
                .bytes);
    TRPCBroker& broker = s.broker();
    for (auto _ : state) {
        for (const std::string& record : importRecords) {
            broker.setRemoteProcedure(kWaitListImportProcedure);
            broker.Param()[0].Value = record;
            broker.Param()[0].ParamType = ptLiteral;
            broker.Call();
            if (broker.Results().empty() || broker.Results()[0] != "1")
                state.SkipWithError("a call failed");
        }
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_BareBrokerCalls)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_TarvikImport(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    const QByteArray file = importFile(records);
    const QString path = s.dir().filePath(QStringLiteral("bench-import.csv"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVIK_ACCESS_CODE"), QLatin1String(kAccessCode));
    env.insert(QStringLiteral("TARVIK_VERIFY_CODE"), QLatin1String(kVerifyCode));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), s.dir().filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), s.dir().filePath(QStringLiteral("machine")));
    const QStringList arguments = {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                   QString::number(s.port()), path};
    for (auto _ : state) {
        state.PauseTiming();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            state.SkipWithError("cannot write the import file");
        out.close();
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        state.ResumeTiming();
        process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM), arguments);
        if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit ||
            process.exitCode() != 0)
            state.SkipWithError("tarvik-import did not import every record");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_TarvikImport)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DesktopRun(benchmark::State& state) {
    Session& s = session();
    const int records = static_cast<int>(state.range(0));
    const QByteArray file = importFile(records);
    TFrmMain window;
    s.signOn(window.RPCBroker1);
    window.show();
    for (auto _ : state) {
        state.PauseTiming();
        window.records().load(readImportFile(file));
        window.applyState(MainState::FileOpen);
        QApplication::processEvents();
        state.ResumeTiming();
        window.ImporttoTarvik1Click();
        while (window.runUnderWay()) // on threads of its own
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        if (window.statusText() != QStringLiteral("%1 Processed %1 Successful 0 Failed").arg(records))
            state.SkipWithError("not every record was imported");
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_DesktopRun)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
