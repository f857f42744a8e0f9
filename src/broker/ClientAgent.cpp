/*
 * Finds the agent's directory, checks that the program file is there and launches it detached,
 * giving up quietly at the first step that fails.
 */
#include "ClientAgent.h"

#include "Kqmut1.h"
#include "Trpcb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {

constexpr char kAgentProgram[] = "Hobrel.Exe";

QString agentDirectory() {
    const std::string brokerDir = RegistryReadString(RootKey::LocalMachine, kBrokerRegistryKey, "BrokerDr");
    if (!brokerDir.empty())
        return QString::fromLocal8Bit(brokerDir.data(), static_cast<qsizetype>(brokerDir.size()));
    // applicationDirPath needs an application object; without one the empty result makes
    // StartClientAgent return.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

} // namespace

void StartClientAgent() {
    const QString directory = agentDirectory();
    if (directory.isEmpty())
        return;
    const QString program = QDir(directory).absoluteFilePath(QString::fromLatin1(kAgentProgram));
    if (!QFileInfo(program).isFile())
        return;
    // The last argument becomes the program's working directory.
    QProcess::startDetached(program, {}, directory);
}
