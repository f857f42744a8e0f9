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

// An agent that appends its name to the marker file.
void plantAgent(const QString& directory, const QString& marker, const char* name) {
    const QString path = QDir(directory).filePath("Hobrel.Exe");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QString("#!/bin/sh\nprintf %1 >> '%2'\n").arg(name, marker).toLocal8Bit());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray waitForMarker(const QString& marker) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QFile file(marker);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray content = file.readAll();
            if (!content.isEmpty()) {
                QThread::msleep(100); // an agent started earlier would have written by now
                file.seek(0);
                return file.readAll();
            }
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
    plantAgent(brokerDir.path(), marker, "broker");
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
