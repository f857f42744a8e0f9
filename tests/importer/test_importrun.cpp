// The import run against the simulated host (the sample import file and small fixtures) and
// against a scripted host for the reply kinds and a connection lost mid-run.
#include "ImportRun.h"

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
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A table of records read from import file text.
class TestTable : public RecordTable {
public:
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

// Records every report; tests hook in between calls through onRecordFinished.
class RecordingListener : public ImportRunListener {
public:
    void runStarted(int records) override { events.push_back("start " + std::to_string(records)); }
    void recordStarted(const ImportRunCounts& counts, int records) override {
        events.push_back(progressText(counts.processed, records).toStdString());
    }
    void recordImported(const QString& logLine) override { logLines.push_back(logLine.toStdString()); }
    void recordFinished(int visited, int records, const ImportVerdict&, const ImportRunCounts&) override {
        if (onRecordFinished)
            onRecordFinished(visited, records);
    }
    void brokerFailed(const EBrokerError& error) override {
        events.push_back("broker error " + error.Action);
    }
    void runFinished(const ImportRunResult& result) override {
        events.push_back("end " + endText(result).toStdString());
    }
    std::vector<std::string> events;
    std::vector<std::string> logLines;
    std::function<void(int, int)> onRecordFinished;
};

const char* const kDemoSeed = TARVIK_SOURCE_DIR "/host/data/demo-seed.json";

class SimulatedHostRun : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::install(&registry);
        ASSERT_TRUE(host.listen());
        broker = std::make_unique<TRPCBroker>();
        tarviktest::aimAtLoopback(*broker, host->server().port(), "DEMO1234", "DEMO1234!");
        broker->setConnected(true);
        ASSERT_TRUE(broker->Connected()) << broker->LastError;
        ASSERT_TRUE(broker->CreateContext("RQ WAIT LIST GUI"));
    }
    void TearDown() override {
        broker.reset();
        Registry::install(nullptr);
    }

    ImportRunResult runOn(TestTable& table) {
        ImportRun run(*broker, table, listener);
        return run.run();
    }
    int imports() {
        int n = 0;
        for (const std::string& request : host->server().rawRequests())
            n += request.find(kImportProcedure) != std::string::npos;
        return n;
    }
    // Patient and piece 11 of each stored entry.
    std::vector<std::string> stored() {
        std::vector<std::string> list;
        for (const auto& entry : host->store().waitListEntries())
            list.push_back(entry.pieces.at(0) + " " + entry.pieces.at(10));
        return list;
    }

    MemoryRegistry registry;
    tarviktest::LoopbackHost host{kDemoSeed};
    std::unique_ptr<TRPCBroker> broker;
    RecordingListener listener;
};

TEST_F(SimulatedHostRun, SampleFileGivesTheHostsVerdictsAndSortsThem) {
    TestTable table(sampleFile());
    bool headingSortDuringRun = false;
    listener.onRecordFinished = [&](int, int) { headingSortDuringRun |= table.isSortingEnabled(); };
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_FALSE(headingSortDuringRun);
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_EQ(countsText(result.counts), QStringLiteral("10 Processed 4 Successful 6 Failed"));
    EXPECT_EQ(imports(), 10);
    EXPECT_EQ(table.sorts, 1);
    const std::vector<std::string> statuses = table.statuses();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(statuses[i].rfind("Failed - ", 0), 0u) << statuses[i];
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(statuses[i], "success");
    // The host holds exactly the records the table calls "success".
    std::vector<std::string> imported;
    for (int r = 0; r < table.rowCount(); ++r)
        if (table.text(r, ImportStatusColumn) == kImportedStatus)
            imported.push_back(table.text(r, PatientColumn).toStdString() + " " +
                               table.text(r, DesiredDateColumn).toStdString());
    std::vector<std::string> inStore = stored();
    std::sort(imported.begin(), imported.end());
    std::sort(inStore.begin(), inStore.end());
    EXPECT_EQ(inStore, imported);
    ASSERT_EQ(listener.logLines.size(), 4u);
    EXPECT_EQ(listener.logLines[0], "ALDEN,MARA     TARVIK MAIN     1     RED TEAM imported successfully");
    EXPECT_EQ(listener.events.front(), "start 10");
    EXPECT_EQ(listener.events[1], "processing record 1 of 10");
    EXPECT_EQ(listener.events.back(), "end 10 Processed 4 Successful 6 Failed");
}

TEST_F(SimulatedHostRun, RecordsAlreadyImportedArePassedOverAndTheRunGoesOnToTheLast) {
    // Successes anywhere (after an end sort by another column): the records behind them are sent.
    TestTable table(
        sampleWithStatuses({{0, "success"}, {1, "Failed - from an earlier run"}, {2, "success"}}));
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("8 Processed 3 Successful 5 Failed"));
    EXPECT_EQ(imports(), 8);
    EXPECT_EQ(table.sorts, 1);
    const std::vector<std::string> statuses = table.statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "success"), 5);
    EXPECT_EQ(statuses.front().rfind("Failed - ", 0), 0u);
}

TEST_F(SimulatedHostRun, OnlyImportedRecordsSendNothing) {
    TestTable table("\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,success\r\n"
                    "\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN CARE CLINIC,2027-02-01,success\r\n");
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("0 Processed 0 Successful 0 Failed"));
    EXPECT_EQ(imports(), 0);
    EXPECT_EQ(table.sorts, 1);
}

TEST_F(SimulatedHostRun, SecondRunResendsOnlyWhatIsNotImported) {
    TestTable table(sampleFile());
    runOn(table);
    host->server().clearRawRequests();
    const ImportRunResult second = runOn(table);
    EXPECT_EQ(second.end, ImportRunResult::AllRecords);
    EXPECT_EQ(countsText(second.counts), QStringLiteral("6 Processed 0 Successful 6 Failed"));
    EXPECT_EQ(imports(), 6);
    EXPECT_EQ(stored().size(), 4u);
}

TEST_F(SimulatedHostRun, EveryCallAndVerdictIsJournalledAndNothingIsSentThatCannotBe) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("entries.csv"));
    {
        TestTable table(sampleFile());
        RunJournal journal(file);
        ImportRun run(*broker, table, listener, &journal);
        EXPECT_EQ(run.run().end, ImportRunResult::AllRecords);
    }
    RecordTable reopened;
    reopened.load(readImportFile(sampleFile()));
    const JournalRestore restore = restoreJournal(file, reopened);
    EXPECT_EQ(restore.records, 10);
    int successes = 0;
    for (int r = 0; r < reopened.rowCount(); ++r)
        successes += isImportedRecord(reopened, r);
    EXPECT_EQ(successes, 4);

    host->server().clearRawRequests();
    // A link in the journal's place (to a device that takes no byte) is neither followed nor written.
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/full"), dir.filePath(QStringLiteral("full.csv.tarvik-journal"))));
    TestTable table(sampleFile());
    RunJournal full(dir.filePath(QStringLiteral("full.csv")));
    ImportRun run(*broker, table, listener, &full);
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::JournalError);
    EXPECT_EQ(imports(), 0);
    EXPECT_EQ(table.sorts, 1);
    EXPECT_TRUE(endText(result).startsWith(
        QStringLiteral("0 Processed 0 Successful 0 Failed - stopped: Cannot open the journal")))
        << endText(result).toStdString();
}

TEST_F(SimulatedHostRun, CaretNeverReachesTheHost) {
    TestTable table("\"ALDEN,MARA\",TARVIK^MAIN,1,RED TEAM,,\n\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN "
                    "CARE CLINIC,,\n");
    const ImportRunResult result = runOn(table);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("2 Processed 1 Successful 1 Failed"));
    EXPECT_EQ(imports(), 1);
    for (const std::string& request : host->server().rawRequests())
        EXPECT_EQ(request.find("TARVIK^MAIN"), std::string::npos);
    EXPECT_EQ(table.statuses()[0], "Failed - INSTITUTION holds a \"^\", which would shift the fields behind it");
}

TEST_F(SimulatedHostRun, StopEndsAfterTheCallUnderWay) {
    TestTable table(sampleFile());
    ImportRun run(*broker, table, listener);
    listener.onRecordFinished = [&](int visited, int) {
        if (visited == 2)
            run.requestStop();
    };
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::Stopped);
    EXPECT_EQ(countsText(result.counts), QStringLiteral("2 Processed 2 Successful 0 Failed"));
    EXPECT_EQ(imports(), 2);
    EXPECT_EQ(table.sorts, 1);
    EXPECT_FALSE(run.running());
    // A stop request does not outlive its run.
    host->server().clearRawRequests();
    listener.onRecordFinished = nullptr;
    EXPECT_EQ(run.run().end, ImportRunResult::AllRecords);
    EXPECT_EQ(imports(), 8);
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
    host.setReply(kImportProcedure, c.reply);
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,before\nB,I,2,M,,before\n");
    RecordingListener listener;
    ImportRun run(*broker, table, listener);
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_EQ(host.count(kImportProcedure), 2);
    EXPECT_EQ(countsText(result.counts).toStdString(), c.counts);
    EXPECT_EQ(table.statuses(), (std::vector<std::string>{c.status, c.status}));
    const auto calls = host.callsOf(kImportProcedure);
    ASSERT_EQ(calls.at(0).params.size(), 1u);
    EXPECT_EQ(calls[0].params[0].kind, tarvikhost::HostParam::Kind::Literal);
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

class ScriptedRun : public brokertest::BrokerTest {};

TEST_F(ScriptedRun, HostClosingTheConnectionEndsLikeTheOtherEnds) {
    host.setReply(kImportProcedure, tarvikhost::HostReply::value("1"));
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\nB,I,1,M,,\nC,I,1,M,,\n");
    RecordingListener listener;
    listener.onRecordFinished = [&](int visited, int) {
        if (visited == 1) {
            tarvikhost::ReplyFault fault;
            fault.kind = tarvikhost::ReplyFault::Kind::CloseMidReply;
            host.server.setProcedureFault(kImportProcedure, fault);
        }
    };
    ImportRun run(*broker, table, listener);
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::BrokerError);
    EXPECT_EQ(result.stoppedAt, 2);
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.connectionLost);
    EXPECT_EQ(host.count(kImportProcedure), 2); // C never sent
    EXPECT_EQ(table.sorts, 1);
    // B keeps its (empty) status and sorts before A's success.
    EXPECT_EQ(table.statuses(), (std::vector<std::string>{"", "", "success"}));
    EXPECT_EQ(table.column(PatientColumn), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(
        endText(result),
        QStringLiteral("2 Processed 1 Successful 0 Failed - connection lost at record 2; whether the host "
                       "stored it is not known"));
    ASSERT_GE(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[listener.events.size() - 2].rfind("broker error ", 0), 0u);
    EXPECT_FALSE(run.running());
}

TEST_F(ScriptedRun, AnErrorTheHostAnswersWithEndsTheRunWithoutCallingItALostConnection) {
    host.setReply(kImportProcedure, tarvikhost::HostReply::value("1"));
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\nB,I,1,M,,\nC,I,1,M,,\n");
    RecordingListener listener;
    listener.onRecordFinished = [&](int visited, int) {
        if (visited == 1)
            host.setReply(kImportProcedure,
                          tarvikhost::HostReply::mError("M  ERROR=<UNDEFINED>IMPORT+3^RQWLAPI"));
    };
    ImportRun run(*broker, table, listener);
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::BrokerError);
    EXPECT_EQ(result.stoppedAt, 2);
    EXPECT_FALSE(result.connectionLost);
    EXPECT_TRUE(broker->Connected());
    EXPECT_EQ(host.count(kImportProcedure), 2);
    EXPECT_EQ(endText(result),
              QStringLiteral("2 Processed 1 Successful 0 Failed - stopped by an error at record 2; "
                             "whether the host stored it is not known"));
}

TEST_F(ScriptedRun, NoRecordsGoesStraightToTheEnd) {
    auto broker = makeBroker();
    RecordTable table;
    RecordingListener listener;
    ImportRun run(*broker, table, listener);
    const ImportRunResult result = run.run();
    EXPECT_EQ(result.end, ImportRunResult::AllRecords);
    EXPECT_TRUE(table.isSortingEnabled());
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"start 0", "end 0 Processed 0 Successful 0 Failed"}));
}

TEST_F(ScriptedRun, ANestedRunIsRefused) {
    host.setReply(kImportProcedure, tarvikhost::HostReply::value("1"));
    auto broker = makeBroker();
    TestTable table("A,I,1,M,,\n");
    RecordingListener listener;
    ImportRun run(*broker, table, listener);
    bool refused = false;
    listener.onRecordFinished = [&](int, int) {
        try {
            run.run();
        } catch (const std::logic_error&) {
            refused = true;
        }
    };
    run.run();
    EXPECT_TRUE(refused);
    EXPECT_EQ(host.count(kImportProcedure), 1);
}

} // namespace
