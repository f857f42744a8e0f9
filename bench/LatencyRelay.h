#pragma once
// bench/latency_relay.py run as a relay in front of a port on loopback: every byte is delayed by
// delayMs each way, the host's call-back included.
#include <QProcess>
#include <QString>

#include <stdexcept>

const char* const kRelayScript = TARVIK_SOURCE_DIR "/bench/latency_relay.py";
const QString kPython = QStringLiteral("/usr/bin/python3");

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
    int port() const { return port_; }

private:
    QProcess process_;
    int port_ = 0;
};
