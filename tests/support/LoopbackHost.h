#pragma once
// What tests and benchmarks need to run the project's broker against the simulated host
// in-process: the host on a temporary database listening on loopback and a broker aimed at it
// that signs on without the sign-on window.
#include "SimulatedHost.h"
#include "Trpcb.h"

#include <QTemporaryDir>

#include <ostream>
#include <string>
#include <utility>

namespace tarviktest {

// A simulated host on `seedFile` whose database lives in a temporary directory of its own. Set
// up its procedures, then listen() on 127.0.0.1 at a port the system picks.
class LoopbackHost {
public:
    explicit LoopbackHost(const std::string& seedFile, std::ostream* log = nullptr,
                          tarvikhost::Clock clock = {})
        : host_(seedFile, dir_.filePath(QStringLiteral("host.db")).toStdString(), log, std::move(clock)) {}

    // False, with the reason in server().errorString(), when the temporary directory or the
    // port could not be had.
    bool listen() { return dir_.isValid() && host_.server().listen("127.0.0.1", 0); }

    tarvikhost::SimulatedHost& operator*() { return host_; }
    tarvikhost::SimulatedHost* operator->() { return &host_; }

private:
    QTemporaryDir dir_;
    tarvikhost::SimulatedHost host_;
};

// Aims `broker` at a host on 127.0.0.1:port to sign on with these codes and no kernel login, as
// the sign-on window would once the user had typed them.
inline void aimAtLoopback(TRPCBroker& broker, int port, const std::string& access,
                          const std::string& verify) {
    broker.setServer("127.0.0.1");
    broker.ListenerPort = port;
    broker.KernelLogIn = false;
    broker.LogIn().AccessCode = access;
    broker.LogIn().VerifyCode = verify;
}

} // namespace tarviktest
