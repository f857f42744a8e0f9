#pragma once
// The wall time of a whole process, start to exit, its standard output thrown away; -1 when it
// failed or ended with another status than 0.
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

inline double processSeconds(const QString& program, const QStringList& arguments,
                             const QString& folder = {}) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}
