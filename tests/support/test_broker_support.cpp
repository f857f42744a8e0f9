/*
 * Finds a loopback port by letting the system pick a free one and releasing it.
 */
#include "test_broker_support.h"

#include <QTcpServer>

namespace brokertest {

int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace brokertest
