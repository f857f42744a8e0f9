#pragma once
// A simulated host with scripted replies for the broker and sign-on tests, and the fixture that
// points a broker at it with settings in memory.
#include "../support/LoopbackHost.h"
#include "../support/RecordingDialogs.h"

#include "BrokerUi.h"
#include "Dialogs.h"
#include "Hash.h"
#include "HostServer.h"
#include "MemoryRegistry.h"
#include "Rpcberr.h"
#include "Trpcb.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace brokertest {

using tarvikhost::HostCall;
using tarvikhost::HostParam;
using tarvikhost::HostReply;
using tarvikhost::HostServer;

inline const std::string kAccessCode = "CLERK1";
inline const std::string kVerifyCode = "SECRET2!";
inline const std::string kContext = "RQ WAIT LIST GUI";

// Answers every procedure from a table that tests may change at any time (handlers run on the
// host's threads, hence the lock), and records every call it receives.
class ScriptedHost {
public:
    ScriptedHost() {
        setLines("ZNS SIGNON SETUP", {"TESTSERVER", "VOL", "UCI", "9200", "", "0"});
        setLines("ZNS GET USER INFO", {"42", "CLERK,ONE", "C1", "500", "i4", "i5", "i6", "i7"});
        setLines("ZNS DIVISION GET", {"0"});
        setLines("ZNS DIVISION SET", {"1"});
        setLines("KQM GET BROKER INFO", {"180"});
        setLines("KQM IM HERE", {"1"});
        setHandler("ZNS AV CODE", [](const HostCall& call) {
            const bool valid =
                !call.params.empty() && decrypt(call.params[0].value) == kAccessCode + ";" + kVerifyCode;
            return valid ? HostReply::lines({"42", "0", "0", "", "", "0"})
                         : HostReply::lines({"0", "0", "0", "Not a valid ACCESS CODE/VERIFY CODE pair."});
        });
        setHandler("KQM CREATE CONTEXT", [](const HostCall& call) {
            const bool known = !call.params.empty() && decrypt(call.params[0].value) == kContext;
            return HostReply::value(known ? "1" : "0");
        });
        server.setUnknownProcedureHandler([this](const HostCall& call) { return answer(call); });
        EXPECT_TRUE(server.listen()) << server.errorString();
    }

    void setHandler(const std::string& procedure, tarvikhost::ProcedureHandler handler) {
        std::lock_guard lock(mutex_);
        handlers_[procedure] = std::move(handler);
    }
    void setLines(const std::string& procedure, std::vector<std::string> lines) {
        setHandler(procedure, [lines](const HostCall&) { return HostReply::lines(lines); });
    }
    void setReply(const std::string& procedure, HostReply reply) {
        setHandler(procedure, [reply](const HostCall&) { return reply; });
    }

    std::vector<HostCall> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<HostCall> callsOf(const std::string& procedure) const {
        std::vector<HostCall> found;
        for (const HostCall& call : calls())
            if (call.procedure == procedure)
                found.push_back(call);
        return found;
    }
    int count(const std::string& procedure) const { return static_cast<int>(callsOf(procedure).size()); }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

    HostServer server;

private:
    HostReply answer(const HostCall& call) {
        tarvikhost::ProcedureHandler handler;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            const auto it = handlers_.find(call.procedure);
            if (it != handlers_.end())
                handler = it->second;
        }
        return handler ? handler(call)
                       : HostReply::refused("Remote procedure '" + call.procedure + "' is not registered.");
    }

    mutable std::mutex mutex_;
    std::map<std::string, tarvikhost::ProcedureHandler> handlers_;
    std::vector<HostCall> calls_;
};

using tarviktest::RecordingDialogs;

// A port on which nobody listens.
int closedPort();

// Every test gets settings in memory, message boxes that are only recorded, and a host.
class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::install(&registry);
        Dialogs::install(&dialogs);
    }
    void TearDown() override {
        BrokerUi::install(nullptr);
        Dialogs::install(nullptr);
        Registry::install(nullptr);
    }

    // A broker for the host that signs on silently with valid codes.
    std::unique_ptr<TRPCBroker> makeBroker() {
        auto broker = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker, host.server.port(), kAccessCode, kVerifyCode);
        return broker;
    }

    MemoryRegistry registry;
    RecordingDialogs dialogs;
    ScriptedHost host;
};

} // namespace brokertest
