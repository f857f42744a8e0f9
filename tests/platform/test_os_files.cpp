// The OS seam's files: what is not this account's regular file is refused before it is read,
// appends are whole, replacing keeps the old file whole on failure and its mode on success, and a
// lock names its live holder and is taken over from a dead one.
#include "Files.h"
#include "Terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Gives each test a temporary folder of its own, removed with the fixture, so names such as
// "journal" or "file.lock" cannot meet leftovers from another test.
class OsFilesTest : public ::testing::Test {
protected:
    // Encodes the name as the file system wants it, for the POSIX calls and the os functions; Qt
    // calls take dir.filePath directly. An empty name gives the folder itself without a trailing
    // slash.
    std::string path(const char* name) const { return QFile::encodeName(dir.filePath(name)).toStdString(); }
    // The QFile is closed when it goes out of scope, so the bytes are in the file once this
    // returns. An existing file is emptied first.
    void write(const char* name, const std::string& bytes) const {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QTemporaryDir dir;
};

// One row: what to plant at the path and the kind of failure readTrusted must report for it. plant
// is a plain function pointer, so its lambdas can capture nothing and get both paths as arguments.
struct Planted {
    const char* name;
    FailureKind kind;
    void (*plant)(const std::string& path, const std::string& folder);
};

class OsPlantedTest : public OsFilesTest, public ::testing::WithParamInterface<Planted> {};

// Each stands where a file of this account was expected; none is read or waited on.
TEST_P(OsPlantedTest, IsRefusedBeforeItIsRead) {
    const std::string target = path("planted");
    GetParam().plant(target, path(""));
    // The limit of 1048576 bytes is far above anything planted on disk, so the refusal has to come
    // from what the path is. An ordinary read-only open of the fifo would wait for a writer that
    // never comes.
    const Result<std::string> read = os::readTrusted(target, 1 << 20);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.kind(), GetParam().kind) << read.reason();
    EXPECT_NE(read.reason().find(target), std::string::npos) << read.reason();
    const Result<std::unique_ptr<os::AppendFile>> append = os::AppendFile::open(target, 1 << 20);
    EXPECT_FALSE(append.ok());
    // The path is already taken in each row, so creating must fail too, even where the link's
    // target does not exist.
    const Result<std::unique_ptr<os::AppendFile>> created = os::AppendFile::create(target);
    EXPECT_FALSE(created.ok());
}

INSTANTIATE_TEST_SUITE_P(
    Os, OsPlantedTest,
    ::testing::Values(
        Planted{"LinkToDevZero", FailureKind::Link,
                [](const std::string& at, const std::string&) {
                    // /dev/zero never ends, so a read that followed the link would find data
                    // without limit.
                    ASSERT_EQ(::symlink("/dev/zero", at.c_str()), 0);
                }},
        Planted{"DanglingLink", FailureKind::Link,
                [](const std::string& at, const std::string& folder) {
                    ASSERT_EQ(::symlink((folder + "/made-through-link").c_str(), at.c_str()), 0);
                }},
        Planted{"Fifo", FailureKind::NotRegular,
                [](const std::string& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        Planted{"Folder", FailureKind::NotRegular,
                [](const std::string& at, const std::string&) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }}),
    [](const ::testing::TestParamInfo<Planted>& info) { return std::string(info.param.name); });

TEST_F(OsFilesTest, AFileOfAnotherAccountIsRefused) {
    const passwd* nobody = ::getpwnam("nobody");
    // Only root may give a file away, and a nobody with user id 0 would leave it with the same
    // owner, so either case skips the test.
    if (::geteuid() != 0 || !nobody || nobody->pw_uid == 0)
        GTEST_SKIP() << "gives a file to the account nobody, which needs root";
    write("theirs", "V 0 success\n");
    ASSERT_EQ(::chown(path("theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // Root may read any file, so permissions cannot cause this failure: it has to come from
    // comparing the owner.
    const Result<std::string> read = os::readTrusted(path("theirs"), 1 << 20);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.kind(), FailureKind::OtherOwner) << read.reason();
    EXPECT_FALSE(os::AppendFile::open(path("theirs"), 1 << 20).ok());
}

TEST_F(OsFilesTest, AFileLargerThanAllowedIsRefused) {
    write("big", std::string(100, 'x'));
    // The limit is inclusive: 100 bytes are refused at 99 and read whole at 100.
    const Result<std::string> read = os::readTrusted(path("big"), 99);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.kind(), FailureKind::TooLarge);
    EXPECT_EQ(*os::readTrusted(path("big"), 100), std::string(100, 'x'));
}

TEST_F(OsFilesTest, AnAppendFileIsNewSecretAndAppendedTo) {
    Result<std::unique_ptr<os::AppendFile>> file = os::AppendFile::create(path("journal"));
    ASSERT_TRUE(file.ok()) << file.reason();
    ASSERT_TRUE((*file)->append("one\n", 4).ok());
    ASSERT_TRUE((*file)->sync().ok());
    // Overwriting the result destroys the AppendFile it owned, so the file is let go before it is
    // inspected and opened again.
    file = fail("closed");
    struct stat info {};
    ASSERT_EQ(::stat(path("journal").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(os::AppendFile::create(path("journal")).kind(), FailureKind::Exists);

    Result<std::unique_ptr<os::AppendFile>> again = os::AppendFile::open(path("journal"), 1 << 20);
    ASSERT_TRUE(again.ok()) << again.reason();
    // The size counts what was there before opening: "one\n" is 4 bytes.
    EXPECT_EQ((*again)->size(), 4);
    ASSERT_TRUE((*again)->append("two\n", 4).ok());
    // Read back while the file is still open and not synced, so append must have handed its bytes
    // to the system and placed them after the old ones.
    EXPECT_EQ(*os::readTrusted(path("journal"), 1 << 20), "one\ntwo\n");
}

TEST_F(OsFilesTest, ASecretFileIsNewAndForThisAccountAlone) {
    ASSERT_TRUE(os::createSecretFile(path("key"), "secret\n").ok());
    struct stat info {};
    ASSERT_EQ(::stat(path("key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(os::createSecretFile(path("key"), "other\n").kind(), FailureKind::Exists);
    // The link points at a name that does not exist; creating through it would make "elsewhere",
    // which the last check rules out.
    ASSERT_EQ(::symlink(path("elsewhere").c_str(), path("link").c_str()), 0);
    EXPECT_FALSE(os::createSecretFile(path("link"), "secret\n").ok());
    EXPECT_FALSE(QFile::exists(dir.filePath("elsewhere")));
}

TEST_F(OsFilesTest, AReplacedFileKeepsItsModeAndALinkIsNotReplaced) {
    write("file.csv", "old");
    // 0640 differs from the 0600 of newly created secret files, so a replacement that did not
    // carry the old mode over would show.
    ASSERT_EQ(::chmod(path("file.csv").c_str(), 0640), 0);
    ASSERT_TRUE(os::replaceFile(path("file.csv"), "new").ok());
    EXPECT_EQ(*os::readTrusted(path("file.csv"), 100), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path("file.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    ASSERT_EQ(::symlink(path("file.csv").c_str(), path("link.csv").c_str()), 0);
    EXPECT_EQ(os::replaceFile(path("link.csv"), "through").kind(), FailureKind::Link);
    EXPECT_EQ(*os::readTrusted(path("file.csv"), 100), "new");
    // The two entries are file.csv and link.csv.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System).size(), 2); // no temporary left
}

TEST_F(OsFilesTest, ALockNamesItsLiveHolder) {
    Result<std::unique_ptr<os::FileLock>> held = os::FileLock::acquire(path("file.lock"));
    ASSERT_TRUE(held.ok()) << held.reason();
    os::LockHolder holder;
    // Asked from the same process while held is alive: the lock excludes a second holder even
    // within one program, and the failed call fills in holder.
    const Result<std::unique_ptr<os::FileLock>> second = os::FileLock::acquire(path("file.lock"), &holder);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.kind(), FailureKind::Busy);
    EXPECT_EQ(holder.process, os::processId());
    EXPECT_EQ(holder.host, os::hostName());
    EXPECT_EQ(holder.account, os::accountName(os::currentAccount()));
    EXPECT_GT(holder.since, 0);
    // Destroying the lock releases it and removes its file, after which it can be acquired afresh.
    held = fail("released");
    EXPECT_FALSE(QFile::exists(dir.filePath("file.lock")));
    EXPECT_TRUE(os::FileLock::acquire(path("file.lock")).ok());
}

TEST_F(OsFilesTest, ALockOfADeadProgramIsTakenOver) {
    const std::string lock = path("file.lock");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit runs no destructors, so held never releases the lock. The exit status tells the
        // parent whether the child had it.
        Result<std::unique_ptr<os::FileLock>> held = os::FileLock::acquire(lock);
        ::_exit(held.ok() ? 0 : 1); // dies holding it: the file stays
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist as a zombie, and
    // the holder could pass for alive.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(QFile::exists(dir.filePath("file.lock")));
    const Result<std::unique_ptr<os::FileLock>> taken = os::FileLock::acquire(lock);
    ASSERT_TRUE(taken.ok()) << taken.reason();
    os::LockHolder holder;
    // The lock must now name this process, which shows that the takeover replaced the dead child's
    // entry.
    EXPECT_FALSE(os::FileLock::acquire(lock, &holder).ok());
    EXPECT_EQ(holder.process, os::processId());
}

TEST_F(OsFilesTest, ALinkInPlaceOfALockIsRefused) {
    // The link dangles, so an acquire that followed it would create "target".
    ASSERT_EQ(::symlink(path("target").c_str(), path("file.lock").c_str()), 0);
    const Result<std::unique_ptr<os::FileLock>> lock = os::FileLock::acquire(path("file.lock"));
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.kind(), FailureKind::Link) << lock.reason();
    EXPECT_FALSE(QFile::exists(dir.filePath("target")));
}

TEST(OsTerminal, AFileIsNoTerminal) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(os::isTerminal(file));
    std::fclose(file);
}

} // namespace
