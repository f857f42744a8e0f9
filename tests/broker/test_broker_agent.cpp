// The client agent program is started only from the broker's own directory setting, never from
// whatever directory the process happens to be in.
#include "test_broker_support.h"

#include "ClientAgent.h"
#include "Kqmut1.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace brokertest {
namespace {

// An agent that appends its name to the marker file, once no process runs any of the programs
// named in the file waitFor: an agent started before it has then written too, so that what the
// marker holds once this one has written is all that was ever started.
void plantAgent(const QString& directory, const QString& marker, const char* name,
                const QString& waitFor = {}) {
    const QString path = QDir(directory).filePath("Hobrel.Exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QString script = QStringLiteral("#!/bin/sh\n");
    // grep reads the names from the file, so that its own command line never matches them.
    if (!waitFor.isEmpty())
        script += QStringLiteral("while grep -qsFf '%1' /proc/[0-9]*/cmdline; do :; done\n").arg(waitFor);
    script += QStringLiteral("printf %1 >> '%2'\n").arg(name, marker);
    file.write(script.toLocal8Bit());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the marker holds once something has been written to it.
QByteArray waitForMarker(const QString& marker) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QFile file(marker);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            if (!content.isEmpty())
                return content;
        }
        QThread::msleep(10);
    }
    return {};
}

class ClientAgentTest : public BrokerTest {
protected:
    void TearDown() override {
        QDir::setCurrent(previousDirectory);
        BrokerTest::TearDown();
    }
    QString previousDirectory = QDir::currentPath();
};

TEST_F(ClientAgentTest, RunsOnlyFromTheBrokerDirectory) {
    QTemporaryDir work;
    QTemporaryDir brokerDir;
    ASSERT_TRUE(work.isValid() && brokerDir.isValid());
    const QString marker = work.filePath("marker");
    plantAgent(work.path(), marker, "planted");
    const QString plantedProgram = work.filePath("planted-program");
    {
        QFile names(plantedProgram);
        ASSERT_TRUE(names.open(QIODevice::WriteOnly));
        names.write(QDir(work.path()).filePath("Hobrel.Exe").toLocal8Bit() + "\n");
    }
    plantAgent(brokerDir.path(), marker, "broker", plantedProgram);
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    StartClientAgent(); // no BrokerDr: the application's directory, which holds no agent
    RegistryWriteString(RootKey::LocalMachine, kBrokerRegistryKey, "BrokerDr",
                        brokerDir.path().toStdString());
    StartClientAgent();

    EXPECT_EQ(waitForMarker(marker).toStdString(), "broker");
}

TEST_F(ClientAgentTest, MissingAgentIsNoFailure) {
    QTemporaryDir empty;
    RegistryWriteString(RootKey::LocalMachine, kBrokerRegistryKey, "BrokerDr", empty.path().toStdString());
    auto broker = makeBroker();
    broker->setConnected(true);
    EXPECT_TRUE(broker->Connected());
}

} // namespace
} // namespace brokertest
