#pragma once
// Reading what a program started by a test prints.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <string>

// Waits for a line of the program's standard output that begins with prefix; returns the rest.
inline std::string waitForLine(QProcess& program, const QString& prefix) {
    QByteArray seen;
    while (program.waitForReadyRead(10000)) {
        seen += program.readAllStandardOutput();
        for (const QByteArray& line : seen.split('\n'))
            if (line.startsWith(prefix.toLatin1()))
                return line.mid(prefix.size()).trimmed().toStdString();
    }
    ADD_FAILURE() << program.program().toStdString() << " never printed " << prefix.toStdString()
                  << "; stderr: " << program.readAllStandardError().toStdString();
    return {};
}
