// The host's SQLite store: what survives a restart of the host, and what is never kept in the clear.
#include "test_simulatedhost_support.h"

#include "DatabaseThread.h"
#include "HostStore.h"
#include "MFunStr.h"

#include <QDir>
#include <QFile>

#include <set>
#include <thread>

namespace hosttest {
namespace {

using tarvikhost::HostStore;
using tarvikhost::HostStoreError;
using tarvikhost::WaitListEntry;

// Every byte of the database, its write-ahead log included.
std::string databaseBytes(const std::string& path) {
    // An absent or unreadable file adds nothing to the result. In write-ahead mode SQLite keeps
    // recent commits in the -wal file until a checkpoint, so the main file alone could miss a
    // value that is on disk.
    std::string bytes;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(QString::fromStdString(path + suffix));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().toStdString();
    }
    return bytes;
}

TEST_F(HostFixture, AcceptedEntryIsStillThereAfterARestart) {
    signOnWithContext(1);
    // Split at the carets this gives the eleven pieces of an entry, counted from 0: the patient is
    // piece 0, the institution 2, the type 3, the team 5 and the date 10, the last.
    const std::string record = "ALPHA,ANN^^HOME HOSPITAL^1^^RED TEAM^^^^^01/15/2027";
    ASSERT_EQ("1", import(1, record));

    restart();
    const std::vector<WaitListEntry> entries = host->store().waitListEntries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("ALPHA,ANN", entries[0].pieces.at(0));
    EXPECT_EQ("01/15/2027", entries[0].pieces.at(10));
    EXPECT_EQ(kOne.number, entries[0].userNumber);

    signOnWithContext(1);
    // Only the first caret piece of the reply is compared. The restarted host can know of the
    // entry only from the file, so -1 here shows that the duplicate check reads stored rows.
    EXPECT_EQ("-1", Piece(import(1, record), "^", 1)) << "still a duplicate after the restart";
}

TEST_F(HostFixture, EntryIsCommittedBeforeTheReplyIsReturned) {
    signOnWithContext(1);
    // Type 4 carries its clinic in piece 8, where the type 1 record above has its team in piece 5.
    // The two trailing carets keep the count at eleven pieces.
    ASSERT_EQ("1", import(1, "BETA,BOB^^HOME HOSPITAL^4^^^^^EYE CLINIC^^"));
    // A second store on the same file, as after a crash of the first: it sees the entry at once.
    HostStore other(dbPath());
    // The host still runs with its own store open, so the row cannot come from a write made at
    // shutdown. A second connection sees only what has been committed.
    EXPECT_EQ(1u, other.waitListEntries().size());
}

TEST_F(HostFixture, ChangedVerifyCodeSurvivesARestartAndIsKeptOnlyAsAHash) {
    // Element 2 of the reply is the expired flag: 1 here, and 0 once the verify code has been
    // changed.
    ASSERT_EQ("1", signOn(1, kExpired.access, kExpired.verify).at(2));
    ASSERT_EQ((std::vector<std::string>{"0"}),
              lines(1, "ZNS CVC", {cvcParam(kExpired.verify, "PERSIST42", "PERSIST42")}));

    restart();
    const std::vector<std::string> reply = signOn(1, kExpired.access, "PERSIST42");
    EXPECT_EQ("203", reply.at(0));
    EXPECT_EQ("0", reply.at(2)) << "the expired flag is cleared";
    // The old code is refused. This failed attempt also gives the store an attempt to record under
    // the access code, which the last search below depends on.
    EXPECT_EQ("0", signOn(2, kExpired.access, kExpired.verify).at(0));

    // The host goes first, so that its store is closed before the files are read.
    host.reset();
    const std::string bytes = databaseBytes(dbPath());
    // Without this check the searches below would also succeed on files that could not be read.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(std::string::npos, bytes.find("PERSIST42"));
    EXPECT_EQ(std::string::npos, bytes.find(kExpired.access)) << "failed-attempt keys are hashed as well";
}

TEST_F(HostFixture, LockedAccessCodeStaysLockedAfterARestart) {
    for (int i = 0; i < 3; ++i)
        signOn(1, kOne.access, "WRONG");
    restart();
    // Even the right verify code gets the lock flag, element 1, because the three wrong tries were
    // counted in the file. A count held in memory would have started again at zero.
    EXPECT_EQ("1", signOn(1, kOne.access, kOne.verify).at(1));
    const std::string bytes = databaseBytes(dbPath());
    EXPECT_EQ(std::string::npos, bytes.find(kOne.access));
}

TEST(HostStoreTest, ValuesAreBoundNotPartOfTheStatement) {
    // Declared before the store and therefore destroyed after it: the database is closed by the
    // time its directory is removed. The other store tests keep the same order.
    QTemporaryDir dir;
    HostStore store(dir.filePath(QStringLiteral("store.db")).toStdString());
    WaitListEntry entry;
    // Pasted into the statement's text, the quote would end the string and the rest would run as
    // SQL. The list still has eleven pieces, as the store would otherwise refuse the entry for its
    // shape.
    entry.pieces = {"O'HARA,ANN'); DROP TABLE wait_list; --", "", "H", "1", "", "M", "", "", "", "", ""};
    entry.patientId = "1' OR '1'='1";
    entry.waitListType = 1;
    entry.modifierId = "7";
    entry.userNumber = "201";
    entry.enteredAt = "2027-01-01T00:00:00Z";
    ASSERT_EQ(HostStore::AddResult::Added, store.addWaitListEntry(entry));

    WaitListEntry other = entry;
    // Only the patient differs from the first entry, and that is enough for the store not to see a
    // duplicate.
    other.patientId = "2";
    ASSERT_EQ(HostStore::AddResult::Added, store.addWaitListEntry(other))
        << "the quote did not match every patient";
    EXPECT_EQ(HostStore::AddResult::Duplicate, store.addWaitListEntry(entry));

    const std::vector<WaitListEntry> entries = store.waitListEntries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(entry.pieces, entries[0].pieces);
    EXPECT_EQ(entry.patientId, entries[0].patientId);
}

TEST(HostStoreTest, EntryWithoutElevenPiecesIsNotStored) {
    QTemporaryDir dir;
    HostStore store(dir.filePath(QStringLiteral("store.db")).toStdString());
    WaitListEntry entry;
    entry.pieces = {"A", "B"};
    // A malformed entry is answered with a result and not with an exception, and it leaves no row
    // behind.
    EXPECT_EQ(HostStore::AddResult::Failed, store.addWaitListEntry(entry));
    EXPECT_TRUE(store.waitListEntries().empty());
}

// Entries arriving at once are committed together: each still gets its own answer. Every entry
// comes twice (one is stored, the other waits already), and one without its pieces fails alone.
TEST(HostStoreTest, EntriesArrivingAtOnceKeepTheirOwnAnswers) {
    QTemporaryDir dir;
    HostStore store(dir.filePath(QStringLiteral("store.db")).toStdString());
    constexpr int kDistinct = 8;
    // Seventeen entries: 0 to 15 form eight pairs, in which i and i + 8 are the same patient (3
    // and 11 are both patient 3), and the last is the malformed one.
    std::vector<WaitListEntry> entries(2 * kDistinct + 1);
    for (int i = 0; i < 2 * kDistinct; ++i) {
        entries[i].pieces = std::vector<std::string>(11, "P");
        entries[i].patientId = std::to_string(i % kDistinct);
        entries[i].waitListType = 1;
        entries[i].modifierId = "1";
    }
    entries.back().pieces = {"A", "B"};
    // Sized before the threads start, as each thread writes only its own element. That needs no
    // lock as long as the vector is not resized.
    std::vector<HostStore::AddResult> results(entries.size());
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing it. The captured references
    // stay valid since all threads are joined before the test reads the results.
    for (std::size_t i = 0; i < entries.size(); ++i)
        threads.emplace_back([&, i] { results[i] = store.addWaitListEntry(entries[i]); });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kDistinct; ++i) {
        // Which thread of a pair comes first is open, so the two answers are compared without
        // regard to order.
        const std::multiset<HostStore::AddResult> pair{results[i], results[i + kDistinct]};
        EXPECT_EQ(pair, (std::multiset{HostStore::AddResult::Added, HostStore::AddResult::Duplicate}))
            << "patient " << i;
    }
    EXPECT_EQ(HostStore::AddResult::Failed, results.back());
    EXPECT_EQ(std::size_t(kDistinct), store.waitListEntries().size());
}

TEST(HostStoreTest, DatabaseThatCannotBeCreatedIsReported) {
    QTemporaryDir dir;
    // SQLite creates a missing database file but not the directories above it, so the open fails
    // and the constructor throws.
    const std::string path = dir.filePath(QStringLiteral("missing/dir/store.db")).toStdString();
    EXPECT_THROW(HostStore store(path), HostStoreError);
}

TEST(HostStoreTest, AttemptsAreCountedUpToTheLimitAndExpireAfterTheLockout) {
    QTemporaryDir dir;
    HostStore store(dir.filePath(QStringLiteral("store.db")).toStdString());
    // The arguments after the key are the time, the lockout and the limit. The third attempt, at
    // 1031, reaches the limit and locks until 1091: 1090 is 59 later and still locked, 1091 is 60
    // later and counts from 1. The refused call at 1090 does not prolong the lock.
    EXPECT_EQ(1, store.countAttempt("CODE", 1000, 60, 3));
    EXPECT_EQ(2, store.countAttempt("CODE", 1030, 60, 3));
    EXPECT_EQ(3, store.countAttempt("CODE", 1031, 60, 3));
    EXPECT_EQ(0, store.countAttempt("CODE", 1090, 60, 3)) << "locked: nothing counted";
    EXPECT_EQ(1, store.countAttempt("CODE", 1091, 60, 3)) << "counting starts again";
    EXPECT_EQ(1, store.countAttempt("OTHER", 1091, 60, 3));
    // Without the clearing, the attempt at 1092 would be the second after the one at 1091.
    store.clearFailedAttempts("CODE");
    EXPECT_EQ(1, store.countAttempt("CODE", 1092, 60, 3));
}

// What the store relies on: the jobs of many callers all run on the one thread, one at a time,
// and a job's exception reaches its own caller.
TEST(DatabaseThreadTest, JobsOfManyCallersRunOnOneThreadAndTheirExceptionsComeBack) {
    tarvikhost::DatabaseThread database;
    // Neither the set nor the two counters have a lock. That is sound only because jobs run one at
    // a time, which is what this test checks.
    std::set<std::thread::id> ranOn; // touched by jobs only
    int running = 0;
    int overlaps = 0;
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&] {
            for (int j = 0; j < 50; ++j)
                database.run([&] {
                    // Adds one if another job was inside at the same moment; running is back at
                    // zero between jobs.
                    overlaps += running++ > 0;
                    ranOn.insert(std::this_thread::get_id());
                    --running;
                });
        });
    for (std::thread& caller : callers)
        caller.join();
    database.run([&] {
        EXPECT_EQ(1u, ranOn.size());
        EXPECT_EQ(1u, ranOn.count(std::this_thread::get_id()));
    });
    EXPECT_EQ(0, overlaps);
    EXPECT_EQ(0u, ranOn.count(std::this_thread::get_id())) << "not the caller's thread";
    // A lambda that only throws would be deduced to return void. The stated int sends the
    // exception through a call that should give a value.
    EXPECT_THROW(database.run([]() -> int { throw HostStoreError("failed"); }), HostStoreError);
    // The thread outlives a job that threw, and run hands back the job's result.
    EXPECT_EQ(7, database.run([] { return 7; }));
}

} // namespace
} // namespace hosttest
