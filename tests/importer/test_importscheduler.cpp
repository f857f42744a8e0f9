// The import run over several sessions, in this process against the simulated host, so that the
// ThreadSanitizer build sees every touch of the table, the journal and the listener.
#include "ImportScheduler.h"

#include "../support/LoopbackHost.h"
#include "../support/SampleVerdicts.h"
#include "BrokerConnections.h"
#include "ImportFile.h"
#include "MemoryRegistry.h"
#include "RecordTable.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The path is pasted together at compile time from adjacent literals, so TARVIK_SOURCE_DIR must
// itself be a string literal.
const char* const kDemoSeed = TARVIK_SOURCE_DIR "/host/data/demo-seed.json";

// EXPECT, not ASSERT, because ASSERT's bare return does not compile in a function that returns a
// value. When the file does not open, the failure is recorded and the caller still gets a byte
// array back.
QByteArray sampleFile() {
    QFile file(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Gives one "patient => status" text per row in the table's present order, so comparing two lists
// checks the row order as well as the verdicts.
std::vector<std::string> statusesOf(const RecordTable& table) {
    std::vector<std::string> statuses;
    for (int row = 0; row < table.rowCount(); ++row)
        statuses.push_back(
            (table.text(row, PatientColumn) + QStringLiteral(" => ") + table.text(row, ImportStatusColumn))
                .toStdString());
    return statuses;
}

// Counts the reports and notes when two of them ever overlapped: the listener must see one run.
class OverlapListener : public ImportRunListener {
public:
    void runStarted(int) override { Entered entered(*this); }
    void recordStarted(const ImportRunCounts&, int) override {
        Entered entered(*this);
        ++started;
    }
    void recordFinished(int visited, int, const ImportVerdict&, const ImportRunCounts&) override {
        Entered entered(*this);
        ++finished;
        // The hook is optional, and calling an empty std::function would throw. It runs while
        // entered is still alive, so whatever it does counts as part of this report.
        if (onRecordFinished)
            onRecordFinished(visited);
    }
    void brokerFailed(const EBrokerError&) override { Entered entered(*this); }
    void runFinished(const ImportRunResult&) override {
        Entered entered(*this);
        ended = true;
    }

    std::atomic<bool> overlapped{false};
    // Plain values, not atomics: they hold up only while reports come one at a time.
    int started = 0;
    int finished = 0;
    bool ended = false;
    std::function<void(int)> onRecordFinished;

private:
    // Marks a report as under way for as long as the object lives. fetch_add returns the value
    // before the addition: the first report in gets 0, while a second one arriving before the
    // first has left gets 1 and sets overlapped, which nothing resets.
    struct Entered {
        explicit Entered(OverlapListener& listener) : listener(listener) {
            if (listener.inside.fetch_add(1) != 0)
                listener.overlapped = true;
        }
        ~Entered() { listener.inside.fetch_sub(1); }
        OverlapListener& listener;
    };
    std::atomic<int> inside{0};
};

class ImportSchedulerTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and googletest then skips the test body, so the tests can
    // count on a listening host.
    void SetUp() override {
        Registry::install(&registry);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(host.listen()) << host->server().errorString();
        table.load(readImportFile(sampleFile()));
    }
    // Runs before the fixture's members are destroyed, so the registry is uninstalled while it
    // still exists.
    void TearDown() override { Registry::install(nullptr); }

    // The returned function holds its own copy of the port and a pointer to the fixture. It counts
    // the attempt before connecting, so a failed one counts too, and it asks for a context only on
    // a broker that did connect.
    ImportScheduler::SessionOpener opener() {
        const int port = host->server().port();
        return [port, this](TRPCBroker& broker, int) {
            ++opens;
            tarviktest::aimAtLoopback(broker, port, "DEMO1234", "DEMO1234!");
            broker.setConnected(true);
            return broker.Connected() && broker.CreateContext("RQ WAIT LIST GUI");
        };
    }
    // Keeps each request whole, so that the same call sent twice shows up as two equal strings.
    std::vector<std::string> importCalls() {
        std::vector<std::string> calls;
        for (const std::string& request : host->server().rawRequests())
            if (request.find(kImportProcedure) != std::string::npos)
                calls.push_back(request);
        return calls;
    }

    MemoryRegistry registry;
    QTemporaryDir dir;
    tarviktest::LoopbackHost host{kDemoSeed};
    RecordTable table;
    OverlapListener listener;
    std::atomic<int> opens{0};
};

using tarviktest::kSampleVerdicts;

TEST_F(ImportSchedulerTest, ThreeSessionsGiveTheRunsVerdictsTheJournalKnowsThemAndReportsNeverOverlap) {
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    RunJournal journal(path);
    ImportRunResult result;
    {
        // The scheduler has a block of its own so that it is gone before the connection count is
        // read.
        ImportScheduler scheduler(3, table, listener, &journal);
        ASSERT_TRUE(scheduler.open(opener()));
        result = scheduler.run();
    }
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("10 Processed 4 Successful 6 Failed"));
    EXPECT_EQ(statusesOf(table), kSampleVerdicts);
    EXPECT_EQ(opens, 3);
    EXPECT_EQ(host->server().connectionsServed(), 3);
    // Ten calls for ten records: the three sessions share the table out between them instead of
    // each going through it.
    EXPECT_EQ(importCalls().size(), 10u);
    EXPECT_EQ(listener.started, 10);
    EXPECT_EQ(listener.finished, 10);
    EXPECT_TRUE(listener.ended);
    EXPECT_FALSE(listener.overlapped);
    // Every session let go of its connection.
    EXPECT_EQ(BrokerConnections::Count(), 0);

    // The journal holds every verdict, each under its own record.
    RecordTable reopened;
    // This table took no part in the run, so the run's verdicts can reach it only through the
    // journal.
    reopened.load(readImportFile(sampleFile()));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(sampleFile());
    copy.close();
    const JournalRestore restore = restoreJournal(path, reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::Restored) << restore.message().toStdString();
    EXPECT_EQ(restore.records, 10);
    // The expected list is in sorted order, while a load leaves file order.
    reopened.sortByCurrent();
    EXPECT_EQ(statusesOf(reopened), kSampleVerdicts);
}

TEST_F(ImportSchedulerTest, ACopyOfARecordInFlightWaitsForItsVerdict) {
    // The sample's first record, repeated as its last, is slow to be answered: the other sessions
    // get through the records between long before.
    tarvikhost::SimulatedHost& served = *host;
    // Shared with the handler, which the host keeps after this test's locals are gone. Atomic,
    // since several sessions may be calling at once.
    auto calls = std::make_shared<std::atomic<int>>(0);
    host->server().setProcedure(kImportProcedure, [&served, calls](const tarvikhost::HostCall& call) {
        if (++*calls == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return served.handle(call);
    });
    ImportScheduler scheduler(3, table, listener);
    ASSERT_TRUE(scheduler.open(opener()));
    EXPECT_EQ(scheduler.run().end, ImportRunResult::AllRecords);
    EXPECT_EQ(statusesOf(table), kSampleVerdicts);
}

TEST_F(ImportSchedulerTest, AStopRequestStopsEverySessionAfterItsCallAndSendsNothingTwice) {
    ImportScheduler scheduler(4, table, listener);
    // The stop is requested from inside a report, so requestStop must not wait for that report to
    // end. Reports that follow request it again, which must do no harm.
    listener.onRecordFinished = [&scheduler](int) { scheduler.requestStop(); };
    ASSERT_TRUE(scheduler.open(opener()));
    const ImportRunResult result = scheduler.run();
    EXPECT_EQ(result.end, ImportRunResult::Stopped);
    const auto calls = importCalls();
    // A set drops duplicates, so equal sizes mean that no request was sent twice.
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()).size(), calls.size());
    // A call already sent still gets its verdict counted after the stop; none is dropped.
    EXPECT_EQ(result.counts.processed, static_cast<int>(calls.size()));
    EXPECT_EQ(listener.finished, result.counts.processed);
    // At most the calls under way when the first verdict came in.
    EXPECT_GE(result.counts.processed, 1);
    EXPECT_LE(result.counts.processed, 4);
    int withStatus = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        withStatus += !table.text(row, ImportStatusColumn).isEmpty();
    EXPECT_EQ(withStatus, result.counts.processed);
}

TEST_F(ImportSchedulerTest, WhenTheFirstSessionCannotOpenNoOtherTries) {
    {
        ImportScheduler scheduler(4, table, listener);
        EXPECT_FALSE(scheduler.open([this](TRPCBroker&, int) {
            ++opens;
            return false;
        }));
    }
    // Read after the scheduler is gone, so an opener called late by one of the other three
    // sessions would have been counted.
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(listener.started, 0);
    EXPECT_FALSE(listener.ended);
}

TEST_F(ImportSchedulerTest, ALaterSessionThatCannotOpenEndsBeforeAnyRecordAndTheOthersLetGo) {
    // Kept in a local that outlives the scheduler, because the lambda below refers to it instead
    // of copying it.
    const ImportScheduler::SessionOpener open = opener();
    {
        ImportScheduler scheduler(4, table, listener);
        EXPECT_FALSE(scheduler.open(
            [&open](TRPCBroker& broker, int session) { return session != 2 && open(broker, session); }));
    }
    // Session 2 fails before it reaches the fixture's opener and so is not counted: 4 sessions
    // less 1 gives 3.
    EXPECT_EQ(opens, 3);
    EXPECT_TRUE(importCalls().empty());
    EXPECT_EQ(BrokerConnections::Count(), 0);
}

} // namespace
