// tarvik-import over a slow link: entries imported through a relay that adds 10 ms each way
// between the program and the simulated host (bench/latency_relay.py, which relays the host's
// call-back too), side by side with the relay's own round trip for a bare request and reply of
// the sizes an import call has, measured in the same run. The host has a generated seed with one
// patient per entry, so that the host accepts every entry.
//   bench_importrelay [--entries=N] [--delay-ms=MS] [--noop-host] [--connections=1,8]
// --entries: how many entries one run imports (default 10,000). --delay-ms: the relay's delay
// each way (default 10; 0 shows what the client and the host add). --noop-host: the host accepts
// each entry without checking or storing it, which leaves the client's share. --connections: the session
// counts to time, one run each (default 1,8); a count above 1 is passed to tarvik-import as
// --connections K. per_relay_round_trip is a run's time per entry over the bare round trip;
// faster_than_one_session, for K above 1, is the one-session run's time over this run's.
#include "../tests/support/LoopbackHost.h"
#include "BenchSeed.h"
#include "BenchFlags.h"
#include "LatencyRelay.h"

#include "ImportFile.h"
#include "ImportRecord.h"
#include "ImportRun.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "WireProtocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QString delayMs = QStringLiteral("10"); // each way
// The reply to an accepted entry: an empty first and second packet, "1" and the end byte.
constexpr int kAcceptedReplySize = 4;

int entryCount = 10000;
bool noopHost = false;
std::vector<int> connectionCounts{1, 8};
double bareRoundTripSeconds = 0; // measured first in the run
double oneSessionSeconds = 0;    // the one-session import, when it ran before

// The mean size of the requests that import the file's records, "{KQM}" included.
int meanRequestSize(const QByteArray& file) {
    RecordTable table;
    table.load(readImportFile(file));
    std::size_t bytes = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        TParams params;
        params[0].ParamType = ptLiteral;
        params[0].Value = buildImportRecord(importRecordCells(table, row)).bytes;
        bytes += 5 + BuildRequest(kWaitListImportProcedure, "0", params).size();
    }
    return static_cast<int>(bytes / static_cast<std::size_t>(std::max(1, table.rowCount())));
}

class Workspace {
public:
    Workspace() {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary directory");
        benchseed::writeSeed(seedPath(), entryCount);
    }
    QString seedPath() const { return dir_.filePath(QStringLiteral("seed.json")); }
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

private:
    QTemporaryDir dir_;
};

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

bool pythonAvailable(benchmark::State& state) {
    if (QFile::exists(kPython))
        return true;
    state.SkipWithError("/usr/bin/python3 is needed for the relay");
    return false;
}

void BM_RelayRoundTrip(benchmark::State& state) {
    if (!pythonAvailable(state))
        return;
    const int requestSize = meanRequestSize(benchseed::importFile(entryCount));
    const int count = std::max(100, entryCount / 10);
    for (auto _ : state) {
        QProcess process;
        process.start(kPython, {QLatin1String(kRelayScript), QStringLiteral("--delay-ms"), delayMs,
                                QStringLiteral("measure"), QString::number(requestSize),
                                QString::number(kAcceptedReplySize), QString::number(count)});
        bool ok = false;
        const double seconds =
            process.waitForFinished(-1) ? process.readAllStandardOutput().trimmed().toDouble(&ok) : 0;
        if (!ok || seconds <= 0) {
            state.SkipWithError("the relay's measure failed");
            break;
        }
        bareRoundTripSeconds = seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["request_bytes"] = requestSize;
    state.counters["reply_bytes"] = kAcceptedReplySize;
}

// The saved statuses: how many records read "success".
int successes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const TableData data = readImportFile(file.readAll());
    int count = 0;
    for (int row = 0; row < data.rowCount; ++row)
        count += data.cell(row, ImportStatusColumn) == QByteArrayView("success");
    return count;
}

void BM_ImportThroughRelay(benchmark::State& state, int connections) {
    if (!pythonAvailable(state))
        return;
    Workspace& work = workspace();
    const QByteArray file = benchseed::importFile(entryCount);
    const QString path = work.path("import.csv");
    for (auto _ : state) {
        tarviktest::LoopbackHost host(work.seedPath().toStdString()); // a new database each run
        if (noopHost)
            host->server().setProcedure(kWaitListImportProcedure, [](const tarvikhost::HostCall&) {
                return tarvikhost::HostReply::value("1");
            });
        if (!host.listen()) {
            state.SkipWithError("the host cannot listen");
            break;
        }
        RelayProcess relay(host->server().port(), delayMs);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size()) {
            state.SkipWithError("cannot write the import file");
            break;
        }
        out.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TARVIK_ACCESS_CODE"), QLatin1String(benchseed::kAccessCode));
        env.insert(QStringLiteral("TARVIK_VERIFY_CODE"), QLatin1String(benchseed::kVerifyCode));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path("user"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), work.path("machine"));
        QStringList arguments = {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                 QString::number(relay.port())};
        if (connections > 1)
            arguments << QStringLiteral("--connections") << QString::number(connections);
        arguments << path;
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM), arguments);
        const bool finished = process.waitForFinished(-1);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            successes(path) != entryCount) {
            state.SkipWithError("tarvik-import did not import every entry");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["ms_per_entry"] = seconds * 1000 / entryCount;
        if (bareRoundTripSeconds > 0)
            state.counters["per_relay_round_trip"] = seconds / entryCount / bareRoundTripSeconds;
        if (connections == 1)
            oneSessionSeconds = seconds;
        else if (oneSessionSeconds > 0)
            state.counters["faster_than_one_session"] = oneSessionSeconds / seconds;
    }
    state.counters["entries"] = entryCount;
}


} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<BenchFlag> flags{
        {"--entries=", "takes a number above 0",
         [](const QString& value) {
             bool ok = false;
             entryCount = value.toInt(&ok);
             return ok && entryCount >= 1;
         }},
        {"--noop-host", "",
         [](const QString&) {
             noopHost = true;
             return true;
         }},
        {"--delay-ms=", "takes a number, 0 or more",
         [](const QString& value) {
             bool ok = false;
             delayMs = value;
             return delayMs.toDouble(&ok) >= 0 && ok;
         }},
        {"--connections=", "takes numbers above 0, as 1,8",
         [](const QString& value) {
             connectionCounts = countList(value);
             return !connectionCounts.empty();
         }},
    };
    if (!initializeBenchmarks("bench_importrelay", argc, argv, flags))
        return 1;
    benchmark::RegisterBenchmark("BM_RelayRoundTrip", BM_RelayRoundTrip)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const int connections : connectionCounts)
        benchmark::RegisterBenchmark(
            ("BM_ImportThroughRelay/connections:" + std::to_string(connections)).c_str(),
            BM_ImportThroughRelay, connections)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
