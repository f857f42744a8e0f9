// The host program killed with SIGKILL while sessions import: every entry it answered "1" to is in
// its database when it is opened again, however many sessions were committing at once.
#include "../support/ProgramOutput.h"
#include "../support/RawImportSession.h"

#include "HostStore.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

namespace {

constexpr int kPatientsPerSession = 100; // 1,600 entries each, more than a session stores in the run

struct KillCase {
    const char* name;
    int sessions;
};

class HostKillTest : public ::testing::TestWithParam<KillCase> {};

// (patient id, wait-list type, modifier id) of an entry.
using EntryKey = std::tuple<std::string, int, std::string>;

EntryKey keyOf(int patient, int k) {
    return {std::to_string(100000 + patient), 1 + k / 4, std::to_string(1 + k % 4)};
}

TEST_P(HostKillTest, EveryAcknowledgedEntryIsStoredAfterSigkill) {
    const int sessions = GetParam().sessions;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    const QString database = dir.filePath(QStringLiteral("host.db"));
    ASSERT_TRUE(rawimport::writeSeed(seed, sessions, sessions * kPatientsPerSession));

    QProcess host;
    host.start(QStringLiteral(TARVIK_HOST_BIN),
               {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), seed,
                QStringLiteral("--db"), database});
    const std::string address = waitForLine(host, QStringLiteral("tarvik-host listening on "));
    ASSERT_FALSE(address.empty());
    const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(address.rfind(':') + 1)));

    std::mutex mutex;
    std::vector<EntryKey> acknowledged; // read once the sessions have ended
    std::atomic<std::size_t> acknowledgedCount{0};
    std::atomic<int> signedOn{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < sessions; ++s)
        threads.emplace_back([&, s] {
            rawimport::Session session;
            if (!session.open(port, s, std::chrono::seconds(10))) {
                ADD_FAILURE() << "session " << s << ": " << session.error();
                return;
            }
            ++signedOn;
            // Until the host is gone: then a reply is missing and the loop ends.
            for (int i = 0; i < kPatientsPerSession * 16; ++i) {
                const int patient = s * kPatientsPerSession + i / 16;
                if (session.import(rawimport::record(patient, i % 16)) != "1")
                    return;
                std::lock_guard lock(mutex);
                acknowledged.push_back(keyOf(patient, i % 16));
                ++acknowledgedCount;
            }
        });
    // Killed while every session is importing, with entries stored already.
    ASSERT_TRUE(rawclient::eventually(
        [&] { return signedOn == sessions && acknowledgedCount >= std::size_t(20 * sessions); }));
    ::kill(static_cast<pid_t>(host.processId()), SIGKILL);
    host.waitForFinished(10000);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_LT(acknowledged.size(), std::size_t(sessions * kPatientsPerSession * 16)) << "killed too late";

    std::set<EntryKey> stored;
    tarvikhost::HostStore reopened(database.toStdString());
    for (const tarvikhost::WaitListEntry& entry : reopened.waitListEntries())
        stored.emplace(entry.patientId, entry.waitListType, entry.modifierId);
    int missing = 0;
    for (const EntryKey& key : acknowledged)
        missing += stored.count(key) == 0 ? 1 : 0;
    EXPECT_EQ(missing, 0) << "of " << acknowledged.size() << " acknowledged entries";
}

INSTANTIATE_TEST_SUITE_P(Sessions, HostKillTest,
                         ::testing::Values(KillCase{"OneSession", 1}, KillCase{"SixteenSessions", 16}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
