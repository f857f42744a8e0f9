// The import run against the simulated host (the sample import file and small fixtures) and
// against a scripted host for the reply kinds and a connection lost mid-run. What holds for any
// number of sessions runs as one table over one worker and several, in this process, so that the
// ThreadSanitizer build sees every touch of the table, the journal and the listener.
#include "ImportRun.h"

#include "../support/SampleVerdicts.h"
#include "BrokerConnections.h"
#include "FurtherSessions.h"

#include "../broker/test_broker_support.h"
#include "../support/LoopbackHost.h"
#include "ImportFile.h"
#include "MemoryRegistry.h"
#include "RecordTable.h"
#include "Rpcberr.h"
#include "RunJournal.h"
#include "Trpcb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A table of records read from import file text.
class TestTable : public RecordTable {
public:
    // The signal is connected after load, so sorts counts only the reorderings announced once the
    // records are in.
    explicit TestTable(const QByteArray& csv) {
        load(readImportFile(csv));
        connect(this, &RecordTable::aboutToReorder, this, [this] { ++sorts; });
    }
    std::vector<std::string> statuses() const { return column(ImportStatusColumn); }
    std::vector<std::string> column(int c) const {
        std::vector<std::string> list;
        for (int r = 0; r < rowCount(); ++r)
            list.push_back(text(r, c).toStdString());
        return list;
    }
    int sorts = 0;
};

// EXPECT is used because the ASSERT macros return without a value and so do not compile in a
// function that returns one. If the file cannot be opened the test is marked as failed and goes
// on.
QByteArray sampleFile() {
    QFile file(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The sample with the statuses of some records set.
QByteArray sampleWithStatuses(const std::map<int, const char*>& statuses) {
    QList<QByteArray> lines = sampleFile().split('\n');
    for (const auto& [line, status] : statuses)
        lines[line] += status;
    return lines.join('\n');
}

// Records every report and notes when two of them ever overlapped (the listener must see one run
// from one thread at a time); tests hook in between calls through onRecordFinished.
class RecordingListener : public ImportRunListener {
public:
    void runStarted(int records) override {
        const Entered entered(*this);
        events.push_back("start " + std::to_string(records));
    }
    // The progress text is made from the number already processed, so a count of 0 among 10
    // records reads "processing record 1 of 10".
    void recordStarted(const ImportRunCounts& counts, int records, int) override {
        const Entered entered(*this);
        events.push_back(progressText(counts.processed, records).toStdString());
    }
    void recordImported(const QString& logLine) override {
        const Entered entered(*this);
        logLines.push_back(logLine.toStdString());
    }
    // The counter goes up before the hook runs, so a hook that tests for finished == 2 acts during
    // the report of the second record. The hook runs inside the guarded call, on the thread that
    // makes the report.
    void recordFinished(int visited, int records, const ImportVerdict&, const ImportRunCounts&) override {
        const Entered entered(*this);
        ++finished;
        if (onRecordFinished)
            onRecordFinished(visited, records);
    }
    void brokerFailed(const EBrokerError& error) override {
        const Entered entered(*this);
        events.push_back("broker error " + error.Action);
    }
    void sessionLeftOut(int session, const QString& reason) override {
        const Entered entered(*this);
        leftOut.push_back(std::to_string(session) + " " + reason.toStdString());
    }
    void runFinished(const ImportRunResult& result) override {
        const Entered entered(*this);
        events.push_back("end " + endText(result).toStdString());
    }
    std::vector<std::string> events;
    std::vector<std::string> logLines;
    std::vector<std::string> leftOut;
    int finished = 0;
    std::function<void(int, int)> onRecordFinished;
    std::atomic<bool> overlapped{false};

private:
    // Marks a listener call as under way for as long as the object lives. fetch_add returns the
    // count before the addition, so anything but 0 means that another call had not yet returned.
    // overlapped is only ever set, never cleared, so one overlap anywhere in a test stays visible
    // at its end.
    struct Entered {
        explicit Entered(RecordingListener& listener) : listener(listener) {
            if (listener.inside.fetch_add(1) != 0)
                listener.overlapped = true;
        }
        ~Entered() { listener.inside.fetch_sub(1); }
        RecordingListener& listener;
    };
    std::atomic<int> inside{0};
};

// One worker, or several: the rows of every table of this file that holds for both.
struct Workers {
    const char* name;
    int sessions;
};

const auto kWorkers = ::testing::Values(Workers{"OneSession", 1}, Workers{"ThreeSessions", 3});

std::string workersName(const ::testing::TestParamInfo<Workers>& info) {
    return info.param.name;
}

const char* const kDemoSeed = TARVIK_SOURCE_DIR "/host/data/demo-seed.json";

// Runs the import against a host that keeps a real store of entries, once per row of kWorkers. The
// broker signed on in SetUp is the first session of each run; sessions() adds the others up to the
// wanted number.
class SimulatedHostRun : public ::testing::TestWithParam<Workers> {
protected:
    // The order matters: the registry is installed before the broker is created, the host must
    // listen before its port is known, and the context can be created only on a connected broker.
    void SetUp() override {
        Registry::install(&registry);
        ASSERT_TRUE(host.listen());
        broker = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker, host->server().port(), "DEMO1234", "DEMO1234!");
        broker->setConnected(true);
        ASSERT_TRUE(broker->Connected()) << broker->LastError;
        ASSERT_TRUE(broker->CreateContext("RQ WAIT LIST GUI"));
    }
    // The broker is released first, because the count of connections can reach 0 only when the
    // fixture's own session has let go as well. The registry is a member of the fixture, so it is
    // uninstalled before it is destroyed.
    void TearDown() override {
        broker.reset();
        EXPECT_EQ(BrokerConnections::Count(), 0) << "every session let go of its connection";
        Registry::install(nullptr);
    }

    int workers() const { return GetParam().sessions; }
    std::unique_ptr<FurtherSessions> sessions() {
        return std::make_unique<FurtherSessions>(*broker, workers(), "RQ WAIT LIST GUI", "DEMO1234",
                                                 "DEMO1234!");
    }
    // The further sessions live only as long as this call, so a test that runs twice signs on anew
    // for the second run, while the first broker stays connected between them.
    ImportRunResult runOn(TestTable& table, ImportRunJournal* journal = nullptr) {
        ImportRun run(table);
        const auto further = sessions();
        const ImportRunResult result = run.run(*further, listener, journal);
        EXPECT_FALSE(listener.overlapped);
        // Sessions that signed on after the last record was handed out took none.
        EXPECT_GE(result.sessions, 1);
        EXPECT_LE(result.sessions, workers());
        return result;
    }
    int imports() {
        int n = 0;
        // The comparison adds 1 for a request that names the import procedure and 0 for the rest,
        // such as sign-on requests. The count covers everything since the last clearRawRequests.
        for (const std::string& request : host->server().rawRequests())
            n += request.find(kWaitListImportProcedure) != std::string::npos;
        return n;
    }
    std::vector<std::string> importCalls() {
        std::vector<std::string> calls;
        for (const std::string& request : host->server().rawRequests())
            if (request.find(kWaitListImportProcedure) != std::string::npos)
                calls.push_back(request);
        return calls;
    }
    // Patient and piece 11 of each stored entry.
    std::vector<std::string> stored() {
        std::vector<std::string> list;
        // The pieces are indexed from 0, so at(10) is piece 11, the desired date of a record of
        // type 1 to 4.
        for (const auto& entry : host->store().waitListEntries())
            list.push_back(entry.pieces.at(0) + " " + entry.pieces.at(10));
        return list;
    }

    MemoryRegistry registry;
    tarviktest::LoopbackHost host{kDemoSeed};
    std::unique_ptr<TRPCBroker> broker;
    RecordingListener listener;
};

// Pairs the status with its patient, so that a verdict written to the wrong row shows up even when
// the list of statuses alone would look right.
std::vector<std::string> statusesOf(const RecordTable& table) {
    std::vector<std::string> statuses;
    for (int row = 0; row < table.rowCount(); ++row)
        statuses.push_back(
            (table.text(row, PatientColumn) + QStringLiteral(" => ") + table.text(row, ImportStatusColumn))
                .toStdString());
    return statuses;
}

TEST_P(SimulatedHostRun, SampleFileGivesTheHostsVerdictsAndSortsThem) {
    // Calls that take a while, as over a slow link: every session signs on before the records run out.
    tarvikhost::ReplyFault slow;
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    // With ten calls of 60 ms each, even three sessions need at least four rounds, about 240 ms,
    // which leaves the later sessions time to sign on and take a record.
    slow.delay = std::chrono::milliseconds(60);
    slow.times = -1;
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    TestTable table(sampleFile());
    std::atomic<bool> headingSortDuringRun{false};
    // Sorting by a heading during the run would move rows while sessions still hold row numbers.
    // The flag keeps a true once seen, so one enabled moment during any report fails the test.
    listener.onRecordFinished = [&](int, int) {
        headingSortDuringRun = headingSortDuringRun || table.isSortingEnabled();
    };
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_FALSE(headingSortDuringRun);
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_EQ(countsText(result.counts), QStringLiteral("10 Processed 4 Successful 6 Failed"));
    EXPECT_EQ(imports(), 10);
    EXPECT_EQ(table.sorts, 1);
    // The same verdicts in the same end order, however many sessions sent them.
    EXPECT_EQ(statusesOf(table), tarviktest::kSampleVerdicts);
    EXPECT_EQ(host->server().connectionsServed(), workers());
    EXPECT_EQ(result.sessions, workers());
    // The host holds exactly the records the table calls "success".
    std::vector<std::string> imported;
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.text(r, ImportStatusColumn) == kImportedStatus)
            imported.push_back(table.text(r, PatientColumn).toStdString() + " " +
                               table.text(r, DesiredDateColumn).toStdString());
    std::vector<std::string> inStore = stored();
    // Both lists are sorted because the order in which the host stores entries depends on which
    // session gets through first.
    std::sort(imported.begin(), imported.end());
    std::sort(inStore.begin(), inStore.end());
    EXPECT_EQ(inStore, imported);
    ASSERT_EQ(listener.logLines.size(), 4u);
    // Searched for rather than expected at a fixed place, since with three sessions the log lines
    // come in the order of the replies.
    EXPECT_NE(std::find(listener.logLines.begin(), listener.logLines.end(),
                        "ALDEN,MARA     TARVIK MAIN     1     RED TEAM imported successfully"),
              listener.logLines.end());
    EXPECT_EQ(listener.finished, 10);
    EXPECT_EQ(listener.events.front(), "start 10");
    EXPECT_EQ(listener.events[1], "processing record 1 of 10");
    EXPECT_EQ(listener.events.back(), "end 10 Processed 4 Successful 6 Failed");
}

TEST_P(SimulatedHostRun, RecordsAlreadyImportedArePassedOverAndTheRunGoesOnToTheLast) {
    // Successes anywhere (after an end sort by another column): the records behind them are sent.
    TestTable table(
        sampleWithStatuses({{0, "success"}, {1, "Failed - from an earlier run"}, {2, "success"}}));
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    // Ten records less the two already marked "success" leave eight to send. The record marked as
    // failed is among them: only a success is passed over. Three new successes and the two old
    // ones make the five counted below.
    EXPECT_EQ(countsText(result.counts), QStringLiteral("8 Processed 3 Successful 5 Failed"));
    EXPECT_EQ(imports(), 8);
    EXPECT_EQ(table.sorts, 1);
    const std::vector<std::string> statuses = table.statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "success"), 5);
    // rfind with position 0 looks only at the start of the string, so this asks whether the first
    // status begins with "Failed - ".
    EXPECT_EQ(statuses.front().rfind("Failed - ", 0), 0u);
}

// Even with nothing to send the run goes through its regular end: it reports all records done and
// sorts the table once.
TEST_P(SimulatedHostRun, OnlyImportedRecordsSendNothing) {
    TestTable table("\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,success\r\n"
                    "\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN CARE CLINIC,2027-02-01,success\r\n");
    ImportRun run(table);
    const auto further = sessions();
    const ImportRunResult result = run.run(*further, listener);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("0 Processed 0 Successful 0 Failed"));
    EXPECT_EQ(imports(), 0);
    EXPECT_EQ(table.sorts, 1);
}

TEST_P(SimulatedHostRun, SecondRunResendsOnlyWhatIsNotImported) {
    TestTable table(sampleFile());
    runOn(table);
    // Clears the requests of the first run so that imports() counts the second alone. Four of the
    // ten records were imported, so six go out again and are refused again, and the store still
    // holds four entries.
    host->server().clearRawRequests();
    const ImportRunResult second = runOn(table);
    EXPECT_EQ(second.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(second.counts), QStringLiteral("6 Processed 0 Successful 6 Failed"));
    EXPECT_EQ(imports(), 6);
    EXPECT_EQ(stored().size(), 4u);
}

TEST_P(SimulatedHostRun, EveryCallAndVerdictIsJournalledAndNothingIsSentThatCannotBe) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("entries.csv"));
    {
        // The inner block destroys the journal before it is read back. The verdicts are then
        // restored into a freshly loaded table that never saw the run, so they can have come only
        // from the journal.
        TestTable table(sampleFile());
        RunJournal journal(file);
        EXPECT_EQ(runOn(table, &journal).end, ImportRunResult::AllRecords);
    }
    RecordTable reopened;
    reopened.load(readImportFile(sampleFile()));
    const JournalRestore restore = restoreJournal(file, reopened);
    EXPECT_EQ(restore.records, 10);
    // Restoring does not sort, and the expected list is in the order of the end sort, so the same
    // sort is applied here.
    reopened.sortByCurrent();
    EXPECT_EQ(statusesOf(reopened), tarviktest::kSampleVerdicts);

    host->server().clearRawRequests();
    // A link in the journal's place (to a device that takes no byte) is neither followed nor written.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("full.csv.tarvik-journal"))));
    TestTable table(sampleFile());
    RunJournal full(dir.filePath(QStringLiteral("full.csv")));
    ImportRun run(table);
    const auto further = sessions();
    // The journal cannot be opened, so the run must end before the first call: a record that was
    // sent without a trace could not be accounted for after a crash. The table is still sorted and
    // the end text still carries the counts.
    const ImportRunResult result = run.run(*further, listener, &full);
    EXPECT_EQ(result.end, ImportRunResult::JournalError);
    EXPECT_EQ(imports(), 0);
    EXPECT_EQ(table.sorts, 1);
    EXPECT_TRUE(endText(result).startsWith(
        QStringLiteral("0 Processed 0 Successful 0 Failed - stopped: Cannot open the journal")))
        << endText(result).toStdString();
}

// A journal that takes only so many send lines: the disk is full from then on.
class FillingJournal : public ImportRunJournal {
public:
    explicit FillingJournal(int sendLines) : sendLines_(sendLines) {}
    bool open() override { return true; }
    // The value is tested before it is lowered: starting from 2, the calls see 2, 1 and 0, so the
    // first two succeed and the later ones fail. Because the counter is atomic, several sessions
    // asking at once still get exactly that many successes between them.
    bool sending(int, std::uint64_t) override { return sendLines_-- > 0; }
    bool verdict(int, std::uint64_t, const QString&) override { return true; }
    bool noVerdict(int, std::uint64_t) override { return true; }
    bool sync() override { return true; }
    const QString& errorString() const override { return error_; }

private:
    std::atomic<int> sendLines_;
    const QString error_ = QStringLiteral("Cannot write the journal j: No space left on device");
};

TEST_P(SimulatedHostRun, ARecordWhoseSendLineCannotBeWrittenIsNeitherSentNorCounted) {
    TestTable table(sampleFile());
    FillingJournal journal(2);
    const ImportRunResult result = runOn(table, &journal);
    // The third send line fails, so the record it belongs to must leave no mark: two requests at
    // the host, two processed, two reports to the listener. This holds for three sessions too,
    // since the records already journalled are still answered and counted.
    EXPECT_EQ(result.end, ImportRunResult::JournalError);
    EXPECT_EQ(imports(), 2);
    EXPECT_EQ(result.counts.processed, 2);
    EXPECT_EQ(listener.finished, 2);
    EXPECT_EQ(endText(result).toStdString().rfind("2 Processed ", 0), 0u) << endText(result).toStdString();
}

TEST_P(SimulatedHostRun, CaretNeverReachesTheHost) {
    TestTable table("\"ALDEN,MARA\",TARVIK^MAIN,1,RED TEAM,,\n\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN "
                    "CARE CLINIC,,\n");
    const ImportRunResult result = runOn(table);
    // A record refused before sending counts as processed and failed although the host never sees
    // it, hence two processed but a single import call.
    EXPECT_EQ(countsText(result.counts), QStringLiteral("2 Processed 1 Successful 1 Failed"));
    EXPECT_EQ(imports(), 1);
    for (const std::string& request : host->server().rawRequests())
        EXPECT_EQ(request.find("TARVIK^MAIN"), std::string::npos);
    // The refused record is row 0 in the sorted table as well, because "Failed" sorts before
    // "success".
    EXPECT_EQ(table.statuses()[0], "Failed - INSTITUTION holds a \"^\", which would shift the fields behind it");
}

TEST_P(SimulatedHostRun, StopEndsAfterTheCallsUnderWayAndSendsNothingTwice) {
    TestTable table(sampleFile());
    ImportRun run(table);
    // The stop is requested from within a report, while other sessions may be waiting for replies.
    // Those calls are finished and their verdicts applied, because the host may already have
    // stored the records.
    listener.onRecordFinished = [&](int, int) {
        if (listener.finished == 2)
            run.requestStop();
    };
    const auto further = sessions();
    const ImportRunResult result = run.run(*further, listener);
    EXPECT_EQ(result.end, ImportRunResult::Stopped);
    const auto calls = importCalls();
    // A set drops equal requests, so the sizes agree only if no request was sent twice.
    EXPECT_EQ(std::set<std::string>(calls.begin(), calls.end()).size(), calls.size());
    EXPECT_EQ(result.counts.processed, static_cast<int>(calls.size()));
    EXPECT_EQ(listener.finished, result.counts.processed);
    // The two answered, and at most the others' calls that were under way then.
    EXPECT_GE(result.counts.processed, 2);
    // With one session exactly two records are processed; with three, the two other sessions may
    // each have one more call out, which allows up to four.
    EXPECT_LE(result.counts.processed, 2 + workers() - 1);
    if (workers() == 1) {
        EXPECT_EQ(countsText(result.counts), QStringLiteral("2 Processed 2 Successful 0 Failed"));
    }
    int withStatus = 0;
    for (int row = 0; row < table.rowCount(); ++row)
        withStatus += !table.text(row, ImportStatusColumn).isEmpty();
    EXPECT_EQ(withStatus, result.counts.processed);
    EXPECT_EQ(table.sorts, 1);
    EXPECT_FALSE(run.running());
    // A stop request does not outlive its run.
    host->server().clearRawRequests();
    listener.onRecordFinished = nullptr;
    const auto again = sessions();
    EXPECT_EQ(run.run(*again, listener).end, ImportRunResult::AllRecords);
    // The second run sends whatever has no "success" yet. The difference comes out right because
    // the records sent before the stop succeeded; a failed one would be sent again and raise the
    // count.
    EXPECT_EQ(imports(), 10 - result.counts.processed);
}

TEST_P(SimulatedHostRun, ACopyOfARecordInFlightWaitsForItsVerdict) {
    // The sample's first record, repeated as its last, is slow to be answered: the other sessions
    // get through the records between long before.
    tarvikhost::SimulatedHost& served = *host;
    // Shared with the handler, which the host keeps and may call from several connections at once,
    // hence the atomic counter. Only the first call sleeps; it and the later ones are passed on to
    // the simulated host, so the verdicts are the real ones.
    auto calls = std::make_shared<std::atomic<int>>(0);
    host->server().setProcedure(kWaitListImportProcedure, [&served, calls](const tarvikhost::HostCall& call) {
        if (++*calls == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return served.handle(call);
    });
    TestTable table(sampleFile());
    EXPECT_EQ(runOn(table).end, ImportRunResult::AllRecords);
    // The expected verdicts are the same for one session and for three, so the copy must not
    // overtake the slow original and be judged in its place.
    EXPECT_EQ(statusesOf(table), tarviktest::kSampleVerdicts);
}

INSTANTIATE_TEST_SUITE_P(Workers, SimulatedHostRun, kWorkers, workersName);

// Further sessions that a fake opens: the first is the fixture's broker; session 2 cannot be
// opened (the host refused it once let in), session 3 is turned away at the door a few times.
class FlakySessions : public ImportSessions {
public:
    FlakySessions(TRPCBroker& first, int wanted, int turnAways)
        : real_(first, wanted, "RQ WAIT LIST GUI", "DEMO1234", "DEMO1234!"), turnAways_(turnAways) {}
    TRPCBroker& first() override { return real_.first(); }
    int wanted() const override { return real_.wanted(); }
    // Counts the tries and how many sign-ons overlap; the 20 ms pause makes an overlap long enough
    // to be seen. why and turnedAway tell the run how to treat a failure: a refused session is
    // given up, one turned away may be tried again. turnAways_ is lowered only for session 3,
    // since the check of the number comes first.
    TRPCBroker* open(int session, QString& why, bool& turnedAway) override {
        ++tries[session];
        const int inside = ++signingOn;
        mostAtOnce = std::max(mostAtOnce.load(), inside);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        TRPCBroker* broker = nullptr;
        if (session == 2) {
            why = QStringLiteral("Sign-on was not completed.");
            turnedAway = false;
        } else if (session == 3 && turnAways_-- > 0) {
            why = QStringLiteral("connection refused");
            turnedAway = true;
        } else {
            broker = real_.open(session, why, turnedAway);
        }
        --signingOn;
        return broker;
    }
    void close(int session) override { real_.close(session); }

    // Indexed by session number, so a test must ask for fewer than 40 sessions.
    std::atomic<int> tries[40] = {};
    std::atomic<int> signingOn{0};
    std::atomic<int> mostAtOnce{0};

private:
    FurtherSessions real_;
    std::atomic<int> turnAways_;
};

using FurtherSessionsRun = SimulatedHostRun;

// Written with TEST_F, so there is no parameter here: runOn, sessions and workers read GetParam
// and cannot be used. The run is called directly with the flaky sessions instead.
TEST_F(FurtherSessionsRun, ASessionThatCannotBeOpenedIsLeftOutAndTheRunGoesOnSayingSo) {
    tarvikhost::ReplyFault slow; // the records outlast the sign-ons
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(100);
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    TestTable table(sampleFile());
    FlakySessions flaky(*broker, 4, 2);
    ImportRun run(table);
    const ImportRunResult result = run.run(flaky, listener);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(statusesOf(table), tarviktest::kSampleVerdicts);
    EXPECT_EQ(result.sessionsWanted, 4);
    EXPECT_EQ(flaky.tries[2], 1) << "a session the host refused to sign on is not tried again";
    // Turned away at the door twice, then let in (unless every record was out by then).
    EXPECT_LE(flaky.tries[3], 3);
    // Session 3 must not be listed, although it failed twice: being turned away is not a reason to
    // leave a session out while tries remain.
    EXPECT_EQ(listener.leftOut, std::vector<std::string>{"2 Sign-on was not completed."});
    EXPECT_TRUE(endText(result).endsWith(QStringLiteral(" sessions: Sign-on was not completed.")))
        << endText(result).toStdString();
}

TEST_F(FurtherSessionsRun, SessionsSignOnInStepsTheHostLetsIn) {
    // More records than sessions, so that none stops signing on for want of records.
    QByteArray many;
    // Eight copies of the ten sample records give 80 for 24 sessions. The sample has to end with a
    // line end, or the last record of one copy would run into the first of the next.
    for (int i = 0; i < 8; ++i)
        many += sampleFile();
    TestTable table(many);
    FlakySessions flaky(*broker, 24, 0);
    ImportRun run(table);
    const ImportRunResult result = run.run(flaky, listener);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_LE(flaky.mostAtOnce, kSignOnStep);
    // The upper bound alone would also hold if the sessions signed on one after another; at least
    // two at once shows that a step really opens several together.
    EXPECT_GE(flaky.mostAtOnce, 2);
    EXPECT_EQ(result.counts.processed, 80);
}

// The scripted host: each case answers the import with a given reply.
struct ReplyRunCase {
    const char* name;
    tarvikhost::HostReply reply;
    const char* status; // of both records afterwards
    const char* counts;
};

class ScriptedReplyRun : public brokertest::BrokerTest, public ::testing::WithParamInterface<ReplyRunCase> {};

TEST_P(ScriptedReplyRun, AppliesTheVerdictAndGoesOn) {
    const ReplyRunCase& c = GetParam();
    host.setReply(kWaitListImportProcedure, c.reply);
    auto broker = makeBroker();
    // Both records start with the status "before", so a reply without a verdict can be told from
    // one that writes an empty or a new status.
    TestTable table("A,I,1,M,,before\nB,I,2,M,,before\n");
    RecordingListener listener;
    ImportRun run(table);
    const ImportRunResult result = run.run(*broker, listener);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(host.count(kWaitListImportProcedure), 2);
    // A reply that is neither 1 nor -1 still counts as processed but as neither success nor
    // failure, so "0^maybe" gives 2 processed, 0 successful, 0 failed, and the run goes on to the
    // next record.
    EXPECT_EQ(countsText(result.counts).toStdString(), c.counts);
    EXPECT_EQ(table.statuses(), (std::vector<std::string>{c.status, c.status}));
    const auto calls = host.callsOf(kWaitListImportProcedure);
    ASSERT_EQ(calls.at(0).params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, tarvikhost::HostParam::Kind::Literal);
    // With a single session the first call belongs to the first row: type 1 puts the modifier M in
    // piece 6 and leaves the empty date as piece 11.
    EXPECT_EQ(calls[0].params[0].value, "A^^I^1^^M^^^^^");
}

INSTANTIATE_TEST_SUITE_P(Replies, ScriptedReplyRun,
                         ::testing::Values(ReplyRunCase{"OneAlone", tarvikhost::HostReply::value("1"),
                                                        "success", "2 Processed 2 Successful 0 Failed"},
                                           ReplyRunCase{"MinusOneAlone", tarvikhost::HostReply::value("-1"),
                                                        "Failed - ", "2 Processed 0 Successful 2 Failed"},
                                           ReplyRunCase{"OtherPieceOne",
                                                        tarvikhost::HostReply::value("0^maybe"), "before",
                                                        "2 Processed 0 Successful 0 Failed"},
                                           ReplyRunCase{"EmptyReply", tarvikhost::HostReply::value(""),
                                                        "before", "2 Processed 0 Successful 0 Failed"}),
                         [](const auto& info) { return std::string(info.param.name); });

class ScriptedRun : public brokertest::BrokerTest, public ::testing::WithParamInterface<Workers> {
protected:
    ImportRunResult runOn(TestTable& table, TRPCBroker& broker) {
        FurtherSessions further(broker, GetParam().sessions, brokertest::kContext, brokertest::kAccessCode,
                                brokertest::kVerifyCode);
        ImportRun run(table);
        return run.run(further, listener);
    }
    RecordingListener listener;
};

// Once the first verdict is in, the host stores the next record it gets and cuts the connection
// in the middle of its reply: the run ends after the calls under way, the record keeps its status,
// and the end names it where the end sort put it, as the grid then shows it.
TEST_P(ScriptedRun, HostClosingTheConnectionEndsLikeTheOtherEnds) {
    host.setReply(kWaitListImportProcedure, tarvikhost::HostReply::value("1"));
    brokertest::ScriptedHost& scripted = host;
    listener.onRecordFinished = [&](int, int) {
        // Setting the fault only now lets one record succeed first. It applies to one reply, so a
        // single session loses its second call, and of several sessions just one is cut off.
        if (listener.finished == 1) {
            tarvikhost::ReplyFault fault;
            fault.kind = tarvikhost::ReplyFault::Kind::CloseMidReply;
            fault.times = 1;
            scripted.server.setProcedureFault(kWaitListImportProcedure, fault);
        }
    };
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\nB,I,1,M,,\nC,I,1,M,,\nD,I,1,M,,\nE,I,1,M,,\nF,I,1,M,,\n");
    const ImportRunResult result = runOn(table, *broker);
    EXPECT_EQ(result.end, ImportRunResult::BrokerError);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.connectionLost);
    EXPECT_EQ(table.sorts, 1);
    ASSERT_GE(result.stoppedAt, 1);
    // stoppedAt counts from 1 and refers to the table after the end sort, so the row must hold the
    // named patient and a status that is still empty.
    const int row = result.stoppedAt - 1;
    EXPECT_EQ(table.text(row, ImportStatusColumn), QString());
    EXPECT_EQ(table.text(row, PatientColumn), result.stoppedPatient);
    EXPECT_TRUE(endText(result).contains(
        QStringLiteral(" - connection lost at record %1 (%2); whether the host stored it is not known")
            .arg(result.stoppedAt)
            .arg(result.stoppedPatient)))
        << endText(result).toStdString();
    if (GetParam().sessions == 1) {
        // B, the second record, kept its (empty) status and sorts first; C was never sent.
        EXPECT_EQ(host.count(kWaitListImportProcedure), 2);
        // The empty statuses sort before "success" and keep their file order among themselves, so
        // A moves from first to last and B, the second record sent, is reported as record 1.
        EXPECT_EQ(table.column(PatientColumn), (std::vector<std::string>{"B", "C", "D", "E", "F", "A"}));
        EXPECT_EQ(endText(result),
                  QStringLiteral("2 Processed 1 Successful 0 Failed - connection lost at record 1 "
                                 "(B); whether the host stored it is not known"));
    }
    ASSERT_GE(listener.events.size(), 2u);
    // The listener hears of the broker error before the end of the run, so it is the last event
    // but one.
    EXPECT_EQ(listener.events[listener.events.size() - 2].rfind("broker error ", 0), 0u);
    EXPECT_FALSE(listener.overlapped);
}

TEST_P(ScriptedRun, AnErrorTheHostAnswersWithEndsTheRunWithoutCallingItALostConnection) {
    host.setHandler(kWaitListImportProcedure, [](const tarvikhost::HostCall& call) {
        // The record starts with the patient, so "B^" picks the second row only. The host answers
        // with an error instead of dropping the connection, which is the difference to the test
        // above: connectionLost stays false and the first session remains connected.
        if (call.params.at(0).value.rfind("B^", 0) == 0)
            return tarvikhost::HostReply::mError("M  ERROR=<UNDEFINED>IMPORT+3^RQWLAPI");
        return tarvikhost::HostReply::value("1");
    });
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\nB,I,1,M,,\nC,I,1,M,,\n");
    const ImportRunResult result = runOn(table, *broker);
    EXPECT_EQ(result.end, ImportRunResult::BrokerError);
    EXPECT_FALSE(result.connectionLost);
    EXPECT_EQ(result.stoppedPatient, QStringLiteral("B"));
    EXPECT_TRUE(endText(result).contains(
        QStringLiteral(" - stopped by an error at record %1 (B); whether the host stored it is not known")
            .arg(result.stoppedAt)))
        << endText(result).toStdString();
    if (GetParam().sessions == 1) {
        EXPECT_TRUE(broker->Connected()); // the session the error came through
        EXPECT_EQ(host.count(kWaitListImportProcedure), 2);
        EXPECT_EQ(endText(result),
                  QStringLiteral("2 Processed 1 Successful 0 Failed - stopped by an error at record 1 (B); "
                                 "whether the host stored it is not known"));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ScriptedRun, kWorkers, workersName);

class ScriptedOneRun : public brokertest::BrokerTest {};

// An empty table still gets a start and an end report, with no progress text between them, and
// sorting by heading is enabled again afterwards.
TEST_F(ScriptedOneRun, NoRecordsGoesStraightToTheEnd) {
    auto broker = makeBroker();
    RecordTable table;
    RecordingListener listener;
    ImportRun run(table);
    const ImportRunResult result = run.run(*broker, listener);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"start 0", "end 0 Processed 0 Successful 0 Failed"}));
}

TEST_F(ScriptedOneRun, ANestedRunIsRefused) {
    host.setReply(kWaitListImportProcedure, tarvikhost::HostReply::value("1"));
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\n");
    RecordingListener listener;
    ImportRun run(table);
    bool refused = false;
    // The hook runs while the outer run is in progress, so the inner call must throw. The
    // exception is caught here so that it does not pass through the outer run, which goes on to
    // its end; the single import call shows that the refused run sent nothing.
    listener.onRecordFinished = [&](int, int) {
        try {
            run.run(*broker, listener);
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    run.run(*broker, listener);
    EXPECT_TRUE(refused);
    EXPECT_EQ(host.count(kWaitListImportProcedure), 1);
}

} // namespace
