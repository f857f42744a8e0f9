// The run journal on its own: what a run writes is what opening the file puts back, and a journal
// that does not fit the file is set aside instead of landing on other records.
#include "RunJournal.h"

#include "../support/FileSizeLimit.h"

#include "ImportFile.h"
#include "ImportRun.h"
#include "RecordTable.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const QByteArray kFile = "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\r\n"
                         "\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN CARE CLINIC,2027-02-01,Failed - old\r\n"
                         "100003,TARVIK RIVERSIDE,3,CARDIOLOGY,,\r\n"
                         "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\r\n";

std::vector<std::string> statuses(const RecordTable& table) {
    std::vector<std::string> list;
    for (int row = 0; row < table.rowCount(); ++row)
        list.push_back(table.text(row, ImportStatusColumn).toStdString());
    return list;
}

class RunJournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("entries.csv"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(kFile);
        out.close();
        ASSERT_TRUE(openImportFile(path, table));
    }
    std::uint64_t hashOf(int row) const { return cellsHash(importRecordCells(table, row)); }
    QByteArray journalBytes() const {
        QFile file(RunJournal::pathFor(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void appendRaw(const QByteArray& bytes) const {
        QFile file(RunJournal::pathFor(path));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }
    // The file read again, with the journal's statuses put back.
    JournalRestore reopen(RecordTable& reopened) const {
        EXPECT_TRUE(openImportFile(path, reopened));
        return restoreJournal(path, reopened);
    }

    QTemporaryDir dir;
    QString path;
    RecordTable table;
};

TEST_F(RunJournalTest, WhatARunWroteComesBackAndTheCallInFlightIsNotKnown) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open()) << journal.errorString().toStdString();
        EXPECT_EQ(journal.path(), path + QStringLiteral(".tarvik-journal"));
        // A first run refused record 0; a later one, after a sort, imported it at position 3.
        ASSERT_TRUE(journal.sending(0, hashOf(0)));
        ASSERT_TRUE(journal.verdict(0, hashOf(0), QStringLiteral("Failed - first")));
        ASSERT_TRUE(journal.sending(1, hashOf(1)));
        ASSERT_TRUE(journal.noVerdict(1, hashOf(1)));
        ASSERT_TRUE(journal.sending(7, hashOf(2))); // a position the file does not have: found by its cells
        ASSERT_TRUE(journal.verdict(7, hashOf(2), QStringLiteral("Failed - a\ttab, a \\ and a\nline")));
        ASSERT_TRUE(journal.sending(3, hashOf(0)));
        ASSERT_TRUE(journal.verdict(3, hashOf(0), kImportedStatus));
        ASSERT_TRUE(journal.sending(0, hashOf(0)));
    } // killed here: the last call was under way

    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::Restored);
    EXPECT_EQ(restore.records, 4);
    EXPECT_EQ(restore.notKnown, 1);
    EXPECT_EQ(restore.message(),
              QStringLiteral("Statuses of an interrupted import were restored: 4 records, 1 of "
                             "them not known (sent, but no answer came)"));
    EXPECT_EQ(statuses(reopened), (std::vector<std::string>{kNotKnownStatus.toStdString(), "Failed - old",
                                                            "Failed - a\ttab, a \\ and a\nline", "success"}));
    EXPECT_TRUE(reopened.isModified());
    EXPECT_TRUE(buildImportRecord(importRecordCells(reopened, 0)).sendable());
    EXPECT_FALSE(isImportedRecord(reopened, 0)) << "the next run sends it again";

    // A later run appends to the same journal; once removed, nothing is restored.
    RunJournal again(path);
    ASSERT_TRUE(again.open());
    ASSERT_TRUE(again.sending(0, hashOf(0)));
    ASSERT_TRUE(again.verdict(0, hashOf(0), kImportedStatus));
    RecordTable third;
    EXPECT_EQ(reopen(third).records, 4);
    EXPECT_EQ(statuses(third)[0], "success");
    ASSERT_TRUE(again.remove());
    EXPECT_FALSE(QFile::exists(again.path()));
    RecordTable fourth;
    EXPECT_EQ(reopen(fourth).outcome, JournalRestore::NoJournal);
    EXPECT_FALSE(fourth.isModified());
}

TEST_F(RunJournalTest, AJournalOfARunThatSentNothingSaysNothing) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
    }
    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::NoJournal);
    EXPECT_EQ(restore.message(), QString());
    EXPECT_FALSE(reopened.isModified());
}

TEST_F(RunJournalTest, ALastLineCutShortIsIgnored) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(2, hashOf(2)));
    }
    appendRaw("V 2 " + QByteArray::number(static_cast<qulonglong>(hashOf(2)), 16).rightJustified(16, '0') +
              " succ");
    RecordTable reopened;
    EXPECT_EQ(reopen(reopened).outcome, JournalRestore::Restored);
    EXPECT_EQ(statuses(reopened)[2], kNotKnownStatus.toStdString());
}

// Journals that do not belong to the file as it is now.
struct NotFittingCase {
    const char* name;
    QByteArray text; // "PATH" stands for the file's absolute path, "HASH0" for record 0's cells hash
};

void PrintTo(const NotFittingCase& c, std::ostream* os) {
    *os << c.name;
}

class NotFittingJournalTest : public RunJournalTest, public ::testing::WithParamInterface<NotFittingCase> {};

TEST_P(NotFittingJournalTest, IsNotAppliedAndIsSetAside) {
    QByteArray text = GetParam().text;
    text.replace("PATH", path.toUtf8());
    text.replace("HASH0", QByteArray::number(static_cast<qulonglong>(hashOf(0)), 16).rightJustified(16, '0'));
    appendRaw(text);

    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::NotMatching);
    EXPECT_EQ(statuses(reopened), statuses(table));
    EXPECT_FALSE(reopened.isModified());
    const QString aside = path + QStringLiteral(".tarvik-journal.not-applied");
    EXPECT_EQ(restore.journal, aside);
    EXPECT_TRUE(restore.message().contains(aside));
    EXPECT_TRUE(QFile::exists(aside));
    // The next run starts a journal of its own.
    EXPECT_EQ(journalBytes(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    Journals, NotFittingJournalTest,
    ::testing::Values(
        NotFittingCase{"RecordEditedElsewhere", "tarvik-journal 1 PATH\nS 0 00000000deadbeef\n"},
        NotFittingCase{"OfAnotherFile", "tarvik-journal 1 /elsewhere/entries.csv\nS 0 HASH0\nV 0 HASH0 success\n"},
        NotFittingCase{"NotAJournal", "tarvik-journal 1 PATH\nsomething else\n"},
        NotFittingCase{"NoFirstLine", "S 0 HASH0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk cut a line short (no check, no line feed); the next run appends on a line of its own
// and is killed too: every whole line of both runs counts, the torn one alone is ignored.
TEST_F(RunJournalTest, ATornLineThenAKillLosesOnlyTheTornLine) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(0, hashOf(0)));
        ASSERT_TRUE(journal.verdict(0, hashOf(0), kImportedStatus));
        ASSERT_TRUE(journal.sending(1, hashOf(1)));
    }
    appendRaw("V 1 " + QByteArray::number(static_cast<qulonglong>(hashOf(1)), 16).rightJustified(16, '0') + " Fa");
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(2, hashOf(2)));
        ASSERT_TRUE(journal.verdict(2, hashOf(2), QStringLiteral("Failed - second run")));
        ASSERT_TRUE(journal.sending(3, hashOf(3)));
    } // killed
    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::Restored) << restore.message().toStdString();
    EXPECT_EQ(restore.damaged, 1);
    EXPECT_EQ(statuses(reopened), (std::vector<std::string>{"success", kNotKnownStatus.toStdString(),
                                                            "Failed - second run", kNotKnownStatus.toStdString()}));
}

// One record was corrected after a kill: it loses its own verdict, every other record keeps its.
TEST_F(RunJournalTest, ACorrectedRecordLosesOnlyItsOwnVerdict) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        for (int row = 0; row < 3; ++row) {
            ASSERT_TRUE(journal.sending(row, hashOf(row)));
            ASSERT_TRUE(journal.verdict(row, hashOf(row), row == 1 ? QStringLiteral("Failed - bad date") : kImportedStatus));
        }
    }
    QByteArray corrected = kFile;
    corrected.replace("2027-02-01", "2027-03-01");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(corrected);
    out.close();
    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::Restored);
    EXPECT_EQ(restore.records, 2);
    EXPECT_EQ(restore.changed, 1);
    EXPECT_EQ(statuses(reopened), (std::vector<std::string>{"success", "Failed - old", "success", ""}));
    EXPECT_TRUE(restore.message().contains(QStringLiteral("1 records were changed since")));
}

// Run 1 refused a record; run 2 sent it again and got a reply without a verdict: the refusal stays.
TEST_F(RunJournalTest, AReplyWithoutAVerdictKeepsAnEarlierVerdict) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(2, hashOf(2)));
        ASSERT_TRUE(journal.verdict(2, hashOf(2), QStringLiteral("Failed - refused in run 1")));
        ASSERT_TRUE(journal.sending(2, hashOf(2)));
        ASSERT_TRUE(journal.noVerdict(2, hashOf(2)));
    }
    RecordTable reopened;
    reopen(reopened);
    EXPECT_EQ(statuses(reopened)[2], "Failed - refused in run 1");
}

// Records 0 and 3 are identical; the run had them at positions the file no longer holds (it was
// sorted before): each keeps a verdict of its own, none lands on the other's row.
TEST_F(RunJournalTest, IdenticalRecordsAtOtherPositionsKeepRowsOfTheirOwn) {
    ASSERT_EQ(hashOf(0), hashOf(3));
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(1, hashOf(0)));
        ASSERT_TRUE(journal.verdict(1, hashOf(0), kImportedStatus));
        ASSERT_TRUE(journal.sending(2, hashOf(0)));
        ASSERT_TRUE(journal.verdict(2, hashOf(0), QStringLiteral("Failed - already waiting")));
    }
    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.records, 2);
    EXPECT_EQ(statuses(reopened),
              (std::vector<std::string>{"success", "Failed - old", "", "Failed - already waiting"}));
}

// A read-only look (--show, --dry-run, --check) at a journal that does not fit leaves it in place.
TEST_F(RunJournalTest, ALookLeavesAJournalThatDoesNotFitAlone) {
    appendRaw("tarvik-journal 1 /elsewhere/entries.csv\nS 0 0000000000000000\n");
    const QByteArray before = journalBytes();
    RecordTable reopened;
    ASSERT_TRUE(openImportFile(path, reopened));
    const JournalRestore restore = restoreJournal(path, reopened, JournalUse::Look);
    EXPECT_EQ(restore.outcome, JournalRestore::NotMatching);
    EXPECT_EQ(journalBytes(), before);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tarvik-journal.not-applied")));
}

// What stands in the journal's place and is not this account's regular file is named, never
// applied, followed or written.
struct PlantedJournal {
    const char* name;
    void (*plant)(const QString& journal, const QString& folder);
};

class PlantedJournalTest : public RunJournalTest, public ::testing::WithParamInterface<PlantedJournal> {};

TEST_P(PlantedJournalTest, IsNamedAndLeftAlone) {
    const QString journal = RunJournal::pathFor(path);
    GetParam().plant(journal, dir.path());
    RecordTable reopened;
    ASSERT_TRUE(openImportFile(path, reopened));
    const JournalRestore restore = restoreJournal(path, reopened);
    EXPECT_EQ(restore.outcome, JournalRestore::NotTrusted) << restore.message().toStdString();
    EXPECT_TRUE(restore.message().contains(journal)) << restore.message().toStdString();
    EXPECT_EQ(statuses(reopened), statuses(table));
    RunJournal run(path);
    EXPECT_FALSE(run.open() && run.sending(0, hashOf(0)));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("made-through-link"))));
    EXPECT_TRUE(QFileInfo(journal).isSymLink() || QFileInfo::exists(journal)) << "left in place";
}

INSTANTIATE_TEST_SUITE_P(
    Journals, PlantedJournalTest,
    ::testing::Values(
        PlantedJournal{"DanglingLink",
                       [](const QString& journal, const QString& folder) {
                           ASSERT_TRUE(QFile::link(folder + QStringLiteral("/made-through-link"), journal));
                       }},
        PlantedJournal{"LinkToDevZero",
                       [](const QString& journal, const QString&) {
                           ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), journal));
                       }},
        PlantedJournal{"Fifo",
                       [](const QString& journal, const QString&) {
                           ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
                       }},
        PlantedJournal{"OfTheAccountNobody",
                       [](const QString& journal, const QString&) {
                           const passwd* nobody = ::getpwnam("nobody");
                           if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
                               GTEST_SKIP() << "gives the journal to the account nobody, which needs root";
                           QFile file(journal);
                           ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                           file.write("tarvik-journal 1 x\n");
                           file.close();
                           ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), nobody->pw_uid,
                                             nobody->pw_gid), 0);
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// A journal with one line far past the longest an event has: the line is skipped as it is read.
TEST_F(RunJournalTest, AnOverlongLineIsSkippedWithoutBeingHeld) {
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(0, hashOf(0)));
    }
    appendRaw(QByteArray(4 * kMaxJournalLine, 'x') + "\n");
    {
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.verdict(0, hashOf(0), kImportedStatus));
    }
    RecordTable reopened;
    const JournalRestore restore = reopen(reopened);
    EXPECT_EQ(restore.damaged, 1);
    EXPECT_EQ(statuses(reopened)[0], "success");
}

TEST_F(RunJournalTest, AJournalThatCannotBeWrittenSaysWhy) {
    RunJournal journal(path);
    ASSERT_TRUE(journal.open());
    {
        const FileSizeLimit full(0); // every write fails as on a full disk
        EXPECT_FALSE(journal.sending(0, hashOf(0)));
    }
    EXPECT_TRUE(journal.errorString().startsWith(QStringLiteral("Cannot write the journal ") + journal.path()))
        << journal.errorString().toStdString();
}

} // namespace
