// The run journal on its own: what a run writes is what opening the file puts back, and a journal
// that does not fit the file is set aside instead of landing on other records.
#include "RunJournal.h"

#include "ImportFile.h"
#include "ImportRun.h"
#include "RecordTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

TEST_F(RunJournalTest, AJournalThatCannotBeWrittenSaysWhy) {
    // Every write to /dev/full fails as on a full disk.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path + QStringLiteral(".tarvik-journal")));
    RunJournal journal(path);
    EXPECT_FALSE(journal.open());
    EXPECT_TRUE(journal.errorString().startsWith(QStringLiteral("Cannot write the journal ")))
        << journal.errorString().toStdString();
    EXPECT_FALSE(journal.sending(0, hashOf(0)));
}

} // namespace
