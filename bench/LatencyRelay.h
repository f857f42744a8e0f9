#pragma once
// What the benchmarks over a slow link share: bench/latency_relay.py in front of a port on
// loopback (it adds a delay each way and relays the host's call-back too), and an import file
// that the generated seed of BenchSeed.h accepts entry by entry.
#include "BenchSeed.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace benchrelay {

inline const char* const kRelayScript = TARVIK_SOURCE_DIR "/bench/latency_relay.py";
inline const QString kPython = QStringLiteral("/usr/bin/python3");

// Entry i is patient i + 1's only entry; the wait-list types take turns.
inline QByteArray importFile(int count) {
    static const char* const kinds[] = {"TEAM", "POSITION", "SERVICE", "CLINIC"};
    QByteArray file;
    for (int i = 0; i < count; ++i) {
        const int type = 1 + i % 4;
        file += "\"BENCH,P" + QByteArray::number(i + 1) + "\"," + benchseed::kInstitution + "," +
                QByteArray::number(type) + "," + kinds[type - 1] + " " + QByteArray::number(1 + i / 4 % 4) +
                ",01/15/2027,\r\n";
    }
    return file;
}

// The relay in front of a port on loopback, for as long as the object lives.
class RelayProcess {
public:
    RelayProcess(int targetPort, const QString& delayMs) {
        process_.start(kPython, {QLatin1String(kRelayScript), QStringLiteral("--delay-ms"), delayMs,
                                 QStringLiteral("relay"), QString::number(targetPort)});
        if (!process_.waitForReadyRead(10000))
            throw std::runtime_error("the relay did not start");
        const QByteArray line = process_.readLine().trimmed();
        if (!line.startsWith("listening "))
            throw std::runtime_error("the relay said: " + line.toStdString());
        port_ = line.mid(10).toInt();
    }
    ~RelayProcess() {
        process_.closeWriteChannel(); // the relay ends when its standard input closes
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished();
    }
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};

inline bool pythonAvailable(benchmark::State& state) {
    if (QFile::exists(kPython))
        return true;
    state.SkipWithError("/usr/bin/python3 is needed for the relay");
    return false;
}

} // namespace benchrelay
