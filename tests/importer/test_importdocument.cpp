// The import document: its lock keeps a second program off the file (and says who has it), a lock
// of a program that died is taken over, a read-only look never touches the journal nor the file,
// and a save follows a planted link only as far as it can be trusted.
#include "Files.h"
#include "ImportDocument.h"
#include "ImportFile.h"
#include "RecordTable.h"
#include "SaveTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray kFile = "\"ALDEN,MARA\",TARVIK MAIN,1,RED TEAM,01/15/2027,\r\n"
                         "\"BRISK,TOMAS\",TARVIK NORTH CLINIC,4,SKIN CARE CLINIC,2027-02-01,\r\n";

class ImportDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("entries.csv"));
        write(path, kFile);
    }
    static void write(const QString& at, const QByteArray& bytes) {
        QFile out(at);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray contents(const QString& at) {
        QFile file(at);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // A journal of a run that imported record 0 with the cells it had then.
    void journalRecordZero(const QString& institution) {
        RecordTable table;
        ASSERT_TRUE(openImportFile(path, table));
        table.setText(0, 1, institution);
        RunJournal journal(path);
        ASSERT_TRUE(journal.open());
        ASSERT_TRUE(journal.sending(0, cellsHash(importRecordCells(table, 0))));
        ASSERT_TRUE(journal.verdict(0, cellsHash(importRecordCells(table, 0)), kImportedStatus));
    }

    QTemporaryDir dir;
    QString path;
    RecordTable table;
    RecordTable otherTable;
};

TEST_F(ImportDocumentTest, ASecondProgramIsToldWhoHasTheFile) {
    ImportDocument first(table);
    ASSERT_TRUE(first.open(path, ImportDocument::Access::Edit).ok());
    ImportDocument second(otherTable);
    DocumentHolder holder;
    const Result<void> opened = second.open(path, ImportDocument::Access::Edit, &holder);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.kind(), FailureKind::Busy);
    EXPECT_EQ(holder.process, os::processId());
    EXPECT_EQ(holder.host.toStdString(), os::hostName());
    EXPECT_TRUE(holder.text().startsWith(QString::fromStdString(os::accountName(os::currentAccount()))))
        << holder.text().toStdString();
    EXPECT_TRUE(holder.text().contains(QStringLiteral("since "))) << holder.text().toStdString();
    EXPECT_EQ(otherTable.rowCount(), 0) << "nothing read";

    // Read-only it opens, and neither runs nor saves over the file.
    ASSERT_TRUE(second.open(path, ImportDocument::Access::ReadOnly).ok());
    EXPECT_EQ(otherTable.rowCount(), 2);
    EXPECT_EQ(second.save().kind(), FailureKind::Busy);
    EXPECT_FALSE(second.prepareRun().ok());
    EXPECT_TRUE(second.save(dir.filePath(QStringLiteral("copy.csv"))).ok());

    first.close();
    EXPECT_FALSE(QFile::exists(lockPathFor(path)));
    EXPECT_TRUE(second.open(path, ImportDocument::Access::Edit).ok());
}

TEST_F(ImportDocumentTest, TheLockOfAProgramThatDiedIsTakenOver) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        RecordTable held;
        ImportDocument document(held);
        ::_exit(document.open(path, ImportDocument::Access::Edit).ok() ? 0 : 1); // dies holding it
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(lockPathFor(path)));
    ImportDocument document(table);
    EXPECT_TRUE(document.open(path, ImportDocument::Access::Edit).ok());
}

// --show, --dry-run and --check with other pre-set values than the run had: the journal shows what
// it would restore, and stays as it was for the real run.
TEST_F(ImportDocumentTest, AReadOnlyLookWithOtherPresetsLeavesTheJournalAlone) {
    journalRecordZero(QStringLiteral("TARVIK NORTH CLINIC"));
    const QString journal = RunJournal::pathFor(path);
    const QByteArray before = contents(journal);
    ImportPresets other;
    other.UsePresetValues = true;
    other.PresetInstitution = QStringLiteral("TARVIK MAIN");
    {
        ImportDocument look(table);
        ASSERT_TRUE(look.open(path, ImportDocument::Access::ReadOnly).ok());
        look.presetValues(other);
        const JournalRestore restore = look.restore();
        EXPECT_EQ(restore.outcome, JournalRestore::NotMatching);
        EXPECT_TRUE(look.setAside().ok());
    }
    EXPECT_EQ(contents(journal), before);
    EXPECT_EQ(contents(path), kFile);

    ImportPresets same = other;
    same.PresetInstitution = QStringLiteral("TARVIK NORTH CLINIC");
    ImportDocument run(table);
    ASSERT_TRUE(run.open(path, ImportDocument::Access::Edit).ok());
    run.presetValues(same);
    EXPECT_EQ(run.restore().records, 1);
    EXPECT_EQ(table.text(0, ImportStatusColumn), kImportedStatus);
}

TEST_F(ImportDocumentTest, ASaveRemovesTheJournal) {
    journalRecordZero(QStringLiteral("TARVIK MAIN"));
    ImportDocument document(table);
    ASSERT_TRUE(document.open(path, ImportDocument::Access::Edit).ok());
    EXPECT_EQ(document.restore().records, 1);
    ASSERT_TRUE(document.save().ok());
    EXPECT_FALSE(QFile::exists(RunJournal::pathFor(path)));
    EXPECT_TRUE(contents(path).contains(",success\r\n"));
}

// What a run that never reached the host leaves: nothing beside the file.
TEST_F(ImportDocumentTest, ARunThatSentNothingLeavesNothingBesideTheFile) {
    {
        ImportDocument document(table);
        ASSERT_TRUE(document.open(path, ImportDocument::Access::Edit).ok());
        ASSERT_TRUE(document.prepareRun().ok());
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("entries.csv")});
}

// A link another account planted in a folder others can write (a shared sticky folder), pointing
// at a file in a folder of the user's alone: the save does not follow it.
TEST_F(ImportDocumentTest, APlantedLinkIsNotFollowedByASave) {
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "plants a link of the account nobody, which needs root";
    const QString shared = dir.filePath(QStringLiteral("shared"));
    const QString secret = dir.filePath(QStringLiteral("private"));
    ASSERT_TRUE(QDir().mkdir(shared) && QDir().mkdir(secret));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0700), 0);
    const QString target = secret + QStringLiteral("/keep.csv");
    write(target, "KEEP\r\n");
    const QString link = shared + QStringLiteral("/out.csv");
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    ImportDocument document(table);
    ASSERT_TRUE(document.open(path, ImportDocument::Access::Edit).ok());
    const Result<void> check = document.checkSave(link);
    ASSERT_FALSE(check.ok());
    EXPECT_NE(check.reason().find("symbolic link of another account (nobody)"), std::string::npos) << check.reason();
    EXPECT_FALSE(document.save(link).ok());
    EXPECT_EQ(contents(target), "KEEP\r\n");

    // The user's own link there is followed, and stays a link.
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 0, 0), 0);
    ASSERT_TRUE(document.save(link).ok());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(contents(target).startsWith("\"ALDEN,MARA\""));
}

} // namespace
