// Saving under faults: a write that fails part-way, a full disk, a read-only folder and a target
// that is a folder. Each save fails with a reason, the table keeps its edits, the old file stays
// byte for byte as it was and no temporary file is left beside it.
#include "../support/FileSizeLimit.h"
#include "../support/WithoutFileOverride.h"

#include "ImportFile.h"
#include "RecordTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QByteArray oldFile = "OLD,FILE,1,KEEP,,\r\nSECOND,LINE,2,\"A,B\",,success\r\n";

class SaveUnderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("list.csv");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldFile);
        file.close();
        ASSERT_TRUE(openImportFile(path, table));
        table.setText(0, 0, "EDITED");
        table.fillColumn(5, "success");
    }

    // The save failed with a reason and left everything as it was.
    void expectNothingLost(bool saved, const QString& reason, const QString& target) {
        EXPECT_FALSE(saved);
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_TRUE(table.isModified());
        EXPECT_EQ(table.text(0, 0), "EDITED");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), oldFile);
        const QString folder = QFileInfo(target).absolutePath();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"list.csv"})
            << "a temporary file is left in " << folder.toStdString();
    }

    QTemporaryDir dir;
    QString path;
    RecordTable table;
};

TEST_F(SaveUnderFaults, WriteFailingAfterSomeBytes) {
    const qsizetype size = writeImportFile(table.data()).size();
    for (const rlim_t limit : {rlim_t(0), rlim_t(1), rlim_t(size / 2), rlim_t(size - 1)}) {
        SCOPED_TRACE(limit);
        QString reason;
        bool saved;
        {
            const FileSizeLimit fileLimit(limit);
            saved = saveImportFile(table, path, &reason);
        }
        expectNothingLost(saved, reason, path);
    }
    const FileSizeLimit enough(static_cast<rlim_t>(size)); // room enough: the same save succeeds
    EXPECT_TRUE(saveImportFile(table, path));
}

TEST_F(SaveUnderFaults, FullDisk) {
    QString reason;
    bool saved;
    {
        const FileSizeLimit limit(16);
        saved = saveImportFile(table, path, &reason);
    }
    expectNothingLost(saved, reason, path);
}

TEST_F(SaveUnderFaults, ReadOnlyFolder) {
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    QString reason;
    bool saved;
    {
        const WithoutFileOverride guard;
        ASSERT_TRUE(guard.dropped()) << "cannot give up the right to write anywhere";
        saved = saveImportFile(table, path, &reason);
    }
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    expectNothingLost(saved, reason, path);
}

TEST_F(SaveUnderFaults, TargetIsAFolder) {
    const QString folder = dir.filePath("folder.csv");
    ASSERT_TRUE(QDir().mkdir(folder));
    QString reason;
    const bool saved = saveImportFile(table, folder, &reason);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(files, QStringList{"list.csv"});
    EXPECT_FALSE(saved);
    EXPECT_FALSE(reason.isEmpty());
}

} // namespace
