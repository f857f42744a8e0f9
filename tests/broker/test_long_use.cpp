// Long use through the broker: 1,000 connections to the simulated host, each signing on, opening
// the import context, making a call and disconnecting. After the first hundred the process holds
// no more descriptors and no more heap than it did then.
#include "../support/ProcessUse.h"
#include "MemoryRegistry.h"
#include "Registry.h"
#include "SimulatedHost.h"
#include "Trpcb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The process's descriptors once the in-process host has let go of its side of every connection:
// its threads close their sockets after the goodbye is answered, so it is stopped (which joins
// them) for the count and then listens again.
std::size_t settledDescriptors(tarvikhost::SimulatedHost& host) {
    host.server().stop();
    const std::size_t count = processuse::openDescriptors();
    EXPECT_TRUE(host.server().listen("127.0.0.1", 0));
    return count;
}

TEST(LongUse, ThousandConnectionsThroughTheBroker) {
    QTemporaryDir dir;
    tarvikhost::SimulatedHost host(TARVIK_TEST_DATA "/host-seed.json", dir.filePath("host.db").toStdString());
    host.server().setKeepRawRequests(false); // what tests inspect, not what a host keeps
    ASSERT_TRUE(host.server().listen("127.0.0.1", 0));
    MemoryRegistry registry;
    Registry::install(&registry);

    std::size_t descriptors = 0, heap = 0;
    for (int round = 1; round <= 1000; ++round) {
        {
            TRPCBroker broker;
            broker.setServer("127.0.0.1");
            broker.ListenerPort = host.server().port();
            broker.KernelLogIn = false;
            broker.LogIn().AccessCode = "ONE12345";
            broker.LogIn().VerifyCode = "ONEVERIFY1";
            broker.setConnected(true);
            ASSERT_TRUE(broker.Connected()) << "round " << round << ": " << broker.LastError;
            ASSERT_TRUE(broker.CreateContext("RQ WAIT LIST GUI")) << "round " << round;
            broker.setRemoteProcedure("RQ W/L RETRIVE INSTITUTION(#4)");
            ASSERT_FALSE(broker.CallToString().empty()) << "round " << round;
            broker.setConnected(false);
        }
        // The host forgets a session before it answers the goodbye.
        ASSERT_EQ(host.sessionCount(), 0) << "round " << round;
        if (round == 100) {
            descriptors = settledDescriptors(host);
            heap = processuse::heapInUse();
        }
    }
    const std::size_t descriptorsAfter = settledDescriptors(host);
    const std::size_t heapAfter = processuse::heapInUse();
    std::printf("descriptors %zu -> %zu, heap in use %zu -> %zu bytes\n", descriptors, descriptorsAfter, heap,
                heapAfter);
    EXPECT_EQ(descriptorsAfter, descriptors);
    if (processuse::heapMeasurable()) {
        EXPECT_LE(heapAfter, heap + 64 * 1024) << "heap grew by " << heapAfter - heap << " bytes";
    }
    Registry::install(nullptr);
}

} // namespace
