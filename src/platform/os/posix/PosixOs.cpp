// The files, accounts and terminals of src/platform/os on POSIX systems: open(2) with O_NOFOLLOW,
// O_EXCL and O_NONBLOCK, fstat checks on the descriptor itself, fdatasync, rename(2) over the old
// file, flock(2) for locks.
#include "Files.h"
#include "Terminal.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>

namespace os {

namespace {

// The header keeps a native handle as intptr_t so that it names no type of either system; here it
// holds a plain file descriptor.
int fdOf(std::intptr_t native) {
    return static_cast<int>(native);
}

// Sorts errno into the kinds that callers act on. FileLock::acquire() depends on three of these:
// Exists is what it expects of a taken name, NotFound makes it try again, and AccessDenied makes
// it report another account's lock.
FailureKind kindOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FailureKind::NotFound;
    case EEXIST:
        return FailureKind::Exists;
    case ELOOP:
        return FailureKind::Link;
    case EACCES:
    case EPERM:
    case EROFS:
        return FailureKind::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return FailureKind::NoSpace;
    case EWOULDBLOCK:
        return FailureKind::Busy;
    default:
        return FailureKind::Other;
    }
}

// "<what> <path>: <the system's words>", with the kind of errno.
Failure systemFailure(const char* what, const std::string& path, int error = errno) {
    // O_NOFOLLOW's refusal reads as a loop of links; say what it is.
    std::string detail = error == ELOOP ? "it is a symbolic link" : std::strerror(error);
    return Failure{std::string(what) + ' ' + path + ": " + detail, kindOf(error), detail};
}

// The id is the user id in decimal, which accountName() parses back; user 1000 becomes "1000".
AccountId accountOf(uid_t uid) {
    return std::to_string(uid);
}

void closeQuietly(int fd) {
    if (fd >= 0)
        ::close(fd);
}

// Checks an open descriptor: a regular file of this account of at most maxSize bytes.
Result<std::int64_t> checkTrusted(int fd, const std::string& path, std::int64_t maxSize) {
    struct stat info {};
    // Asks about the open descriptor, not the path, so the facts are those of the very file that
    // will be read or written, even if the name is given to another file meanwhile.
    if (::fstat(fd, &info) != 0)
        return systemFailure("Cannot read", path);
    if (!S_ISREG(info.st_mode))
        return fail(path + " is not a regular file", FailureKind::NotRegular);
    // The owner must be the effective user, with no exception for root: the superuser is refused
    // another account's file too.
    if (info.st_uid != ::geteuid())
        return fail(path + " belongs to another account (" + accountName(accountOf(info.st_uid)) + ")",
                    FailureKind::OtherOwner);
    // A negative maxSize means no limit. A file of exactly maxSize bytes passes.
    if (maxSize >= 0 && info.st_size > maxSize)
        return fail(path + " is larger than " + std::to_string(maxSize) + " bytes", FailureKind::TooLarge);
    return static_cast<std::int64_t>(info.st_size);
}

// Opens path without following a link and without waiting (a FIFO, a device), then clears
// O_NONBLOCK for what follows.
Result<int> openNoFollow(const std::string& path, int flags) {
    // O_NOFOLLOW concerns only the last part of the path; links among its parent folders are still
    // followed. The flags must not include O_CREAT, since no mode is passed.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return systemFailure("Cannot open", path);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// openNoFollow with checkTrusted: the descriptor and the file's size.
struct TrustedFile {
    int fd;
    std::int64_t size;
};
// On success the caller owns the descriptor and must close it; on a failed check it is closed
// here, so a failure leaves nothing open.
Result<TrustedFile> openTrusted(const std::string& path, int flags, std::int64_t maxSize) {
    Result<int> fd = openNoFollow(path, flags);
    if (!fd)
        return fd.failure();
    const Result<std::int64_t> size = checkTrusted(*fd, path, maxSize);
    if (!size) {
        ::close(*fd);
        return size.failure();
    }
    return TrustedFile{*fd, *size};
}

// Goes on after a partial write: with 100 bytes of which 60 are taken, the next round writes the
// remaining 40. A size of 0 writes nothing and succeeds.
Result<void> writeAll(int fd, const char* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) // a short write to a file: the disk or the file size limit is full
            return systemFailure("Cannot write", path, written < 0 ? errno : ENOSPC);
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

// fdatasync flushes the bytes and what is needed to read them back, such as the new size, but need
// not flush the times.
Result<void> syncData(int fd, const std::string& path) {
    if (::fdatasync(fd) != 0)
        return systemFailure("Cannot write", path);
    return {};
}

// The folder whose entry names path: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

AccountId currentAccount() {
    return accountOf(::geteuid());
}

// Text that is not wholly a decimal number, such as "12ab" or an empty string, is returned as it
// came, as is an id without a passwd entry.
std::string accountName(const AccountId& account) {
    char* end = nullptr;
    const unsigned long uid = std::strtoul(account.c_str(), &end, 10);
    if (account.empty() || *end != '\0')
        return account;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 also when there is no such user, and only found tells the two apart.
    // The name lies in buffer, so it is copied into the returned string before buffer goes.
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return account;
}

bool isSuperuser() {
    return ::geteuid() == 0;
}

std::string hostName() {
    // The last byte is never offered to gethostname and stays zero, so the name is terminated even
    // if the system cuts it short.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

std::int64_t processId() {
    return ::getpid();
}

namespace {

EntryFacts factsOf(const std::string& path, bool followLink) {
    EntryFacts facts;
    struct stat info {};
    // Any failure gives exists = false, not only a missing entry: a parent folder that may not be
    // searched looks the same. The other fields then keep their defaults.
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return facts;
    facts.exists = true;
    facts.isLink = S_ISLNK(info.st_mode);
    facts.isRegular = S_ISREG(info.st_mode);
    facts.isFolder = S_ISDIR(info.st_mode);
    facts.owner = accountOf(info.st_uid);
    facts.size = info.st_size;
    facts.modified = info.st_mtime;
    // Any permission bit of the group or of others counts: 0600 gives false, 0640 gives true.
    facts.othersMayAccess = (info.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    return facts;
}

} // namespace

EntryFacts entryFacts(const std::string& path) {
    return factsOf(path, false);
}

EntryFacts targetFacts(const std::string& path) {
    return factsOf(path, true);
}

FolderFacts folderFacts(const std::string& folder) {
    FolderFacts facts;
    struct stat info {};
    // stat follows a link to a folder. Something that is there but is no folder is reported as not
    // existing.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return facts;
    facts.exists = true;
    facts.owner = accountOf(info.st_uid);
    // Mode 0755 gives false and 0775 true; a shared folder of mode 1777 gives true here and sticky
    // as well.
    facts.writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    facts.sticky = (info.st_mode & S_ISVTX) != 0;
    return facts;
}

bool mayWriteFolder(const std::string& folder) {
    // Changing a folder's entries takes both permissions: write for the change, search to reach
    // the entries.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

Result<std::string> linkTarget(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    if (size < 0)
        return systemFailure("Cannot read the link", path);
    // readlink adds no terminator and returns the length, so the buffer is cut to what was filled.
    target.resize(static_cast<std::size_t>(size));
    return target;
}

TrustedReader::TrustedReader(std::intptr_t native, std::int64_t size, std::int64_t maxSize, std::string path)
    : native_(native), size_(size), left_(maxSize), path_(std::move(path)) {}

TrustedReader::~TrustedReader() {
    closeQuietly(fdOf(native_));
}

Result<std::unique_ptr<TrustedReader>> TrustedReader::open(const std::string& path, std::int64_t maxSize) {
    const Result<TrustedFile> file = openTrusted(path, O_RDONLY, maxSize);
    if (!file)
        return file.failure();
    // The constructor is private, so std::make_unique cannot reach it. From here on the reader
    // owns the descriptor.
    return std::unique_ptr<TrustedReader>(new TrustedReader(file->fd, file->size, maxSize, path));
}

Result<std::size_t> TrustedReader::read(char* buffer, std::size_t size) {
    // The file may grow after the check: never past the bound.
    const std::size_t wanted =
        left_ < 0 ? size : std::min<std::size_t>(size, static_cast<std::size_t>(left_ + 1));
    // wanted is one byte more than may still be read, so that a file grown past the bound is
    // noticed rather than cut off silently. With maxSize 100 and 100 bytes read, left_ is 0 and
    // one byte is asked for: getting 0 is the end, getting 1 is TooLarge.
    ssize_t got;
    do
        got = ::read(fdOf(native_), buffer, wanted);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return systemFailure("Cannot read", path_);
    // left_ counts down from maxSize, not from the size seen at open, so a file that grows within
    // the bound is read to its new end. A negative left_ means no limit and is never changed.
    if (left_ >= 0) {
        if (got > left_)
            return fail(path_ + " is larger than allowed", FailureKind::TooLarge);
        left_ -= got;
    }
    return static_cast<std::size_t>(got);
}

AppendFile::AppendFile(std::intptr_t native, std::int64_t size, std::string path)
    : native_(native), size_(size), path_(std::move(path)) {}

AppendFile::~AppendFile() {
    closeQuietly(fdOf(native_));
}

// O_EXCL makes the look for the name and the creation one step, so of two programs creating the
// same path only one succeeds.
Result<std::unique_ptr<AppendFile>> AppendFile::create(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return systemFailure("Cannot create", path);
    return std::unique_ptr<AppendFile>(new AppendFile(fd, 0, path));
}

Result<std::unique_ptr<AppendFile>> AppendFile::open(const std::string& path, std::int64_t maxSize) {
    // O_APPEND survives the clearing of O_NONBLOCK in openNoFollow(), which masks only that flag;
    // each write therefore goes to the end of the file as it is at that moment.
    const Result<TrustedFile> file = openTrusted(path, O_WRONLY | O_APPEND, maxSize);
    if (!file)
        return file.failure();
    return std::unique_ptr<AppendFile>(new AppendFile(file->fd, file->size, path));
}

Result<void> AppendFile::append(const char* bytes, std::size_t size) {
    // One write: a whole line or, on a full disk, a torn one that a reader recognises.
    ssize_t written;
    do
        written = ::write(fdOf(native_), bytes, size);
    while (written < 0 && errno == EINTR);
    // Bytes of a torn append are in the file, so they are counted before the failure is returned.
    // If 40 of 100 bytes fit, size_ grows by 40 and the result is NoSpace.
    if (written > 0)
        size_ += written;
    // A short write sets no errno, so ENOSPC is given in its place.
    if (written != static_cast<ssize_t>(size))
        return systemFailure("Cannot write", path_, written < 0 ? errno : ENOSPC);
    return {};
}

Result<void> AppendFile::sync() {
    return syncData(fdOf(native_), path_);
}

Result<void> createSecretFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returning here keeps the unlink below away from a file that was already there; it removes
    // only what this call created.
    if (fd < 0)
        return systemFailure("Cannot create", path);
    Result<void> written = writeAll(fd, bytes.data(), bytes.size(), path);
    if (written)
        written = syncData(fd, path);
    ::close(fd);
    if (!written)
        ::unlink(path.c_str());
    return written;
}

Result<void> replaceFile(const std::string& path, const std::string& bytes) {
    struct stat old {};
    // lstat, so that a link is seen as a link: the rename below would replace the link itself and
    // leave its target unchanged.
    const bool existed = ::lstat(path.c_str(), &old) == 0;
    if (existed && S_ISLNK(old.st_mode))
        return systemFailure("Cannot replace", path, ELOOP);
    if (existed && !S_ISREG(old.st_mode))
        return fail("Cannot replace " + path + ": it is not a regular file", FailureKind::NotRegular);
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        // The temporary file stands in the same folder because rename cannot cross file systems.
        // Only a name already taken leads to another try, at most 16 in all; any other error ends
        // the call at once.
        temporary = path + ".tarvik-save-" + std::to_string(random() & 0xffffff);
        // 0666 is cut down by the umask, which gives a new file the usual mode: 0644 with a umask
        // of 022.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return systemFailure("Cannot create a file beside", path);
    }
    if (fd < 0)
        return systemFailure("Cannot create a file beside", path, EEXIST);
    Result<void> done = writeAll(fd, bytes.data(), bytes.size(), path);
    // The owner is set before the mode because a change of owner may clear the set-user-id and
    // set-group-id bits, which fchmod then puts back.
    if (done && existed) {
        // Only the superuser may give a file away: for anyone else the file stays theirs.
        const bool ownerKept = ::fchown(fd, old.st_uid, old.st_gid) == 0;
        (void)ownerKept;
        ::fchmod(fd, old.st_mode & 07777);
    }
    // The bytes must be on the disk before the rename; otherwise a crash could leave the name
    // pointing to a file that is empty or incomplete. fsync also covers the owner and mode just
    // set.
    if (done && ::fsync(fd) != 0)
        done = systemFailure("Cannot write", path);
    // close stands first in the condition so that it runs after a failure too, while done keeps
    // the earlier reason.
    if (::close(fd) != 0 && done)
        done = systemFailure("Cannot write", path);
    // The rename swaps the name in one step: a program opening path gets the whole old file or the
    // whole new one.
    if (done && ::rename(temporary.c_str(), path.c_str()) != 0)
        done = systemFailure("Cannot replace", path);
    if (!done) {
        ::unlink(temporary.c_str());
        return done;
    }
    // The rename itself is on the disk once the folder is.
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is no failure, since path already names the new
    // file.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

Result<void> removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return systemFailure("Cannot remove", path);
    return {};
}

Result<void> renameFile(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return systemFailure("Cannot rename", from);
    return {};
}

// Makes each prefix in turn: "/a/b" gives an empty one, which is skipped, then "/a", then "/a/b".
// Folders already there keep their mode.
Result<void> makeFolders(const std::string& folder) {
    if (folder.empty())
        return {};
    std::string at;
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t slash = folder.find('/', start);
        const std::size_t end = slash == std::string::npos ? folder.size() : slash;
        at = folder.substr(0, end);
        start = end + 1;
        if (at.empty())
            continue;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return systemFailure("Cannot create the folder", at);
    }
    struct stat info {};
    // mkdir also answers EEXIST when a plain file has the name, so the loop alone does not prove
    // that folder is one.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return systemFailure("Cannot create the folder", folder, ENOTDIR);
    return {};
}

namespace {

// The lock file's text: "<process> <since> <host>\n".
std::string lockText() {
    return std::to_string(processId()) + ' ' + std::to_string(static_cast<std::int64_t>(std::time(nullptr))) +
           ' ' + hostName() + '\n';
}

void readHolder(int fd, const struct stat& info, LockHolder& holder) {
    holder.account = accountName(accountOf(info.st_uid));
    // The file's time stands in for the start until the text is read; a holder that has created
    // the lock but not yet written to it leaves the file empty.
    holder.since = info.st_mtime;
    char text[512] = {};
    // pread leaves the descriptor's position alone, and the byte held back keeps text terminated
    // for the parsing below.
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0)
        return;
    char* end = nullptr;
    holder.process = std::strtoll(text, &end, 10);
    // strtoll skips the space before the number. From "4711 1700000000 box" come process 4711,
    // since 1700000000 and, up to the line's end, host "box".
    holder.since = std::strtoll(end, &end, 10);
    while (*end == ' ')
        ++end;
    holder.host.assign(end, std::strcspn(end, "\n"));
}

} // namespace

FileLock::FileLock(std::intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}

FileLock::~FileLock() {
    // Removed while still locked: whoever opened it meanwhile finds, once locked, that it is gone.
    ::unlink(path_.c_str());
    // Closing the descriptor gives up the flock lock, so there is no separate unlock.
    closeQuietly(fdOf(native_));
}

// Creates the lock file or opens the one there, locks it, checks that the name still means that
// file, then writes the holder's text. What counts is the flock lock, not the file's existence:
// the system drops it when its holder dies, so a file left behind can be locked again. holder is
// filled in only on some refusals and may be null.
Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::string& path, LockHolder* holder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Remembered for the failure path below: only a file made by this call is removed there.
        const bool created = fd >= 0;
        if (!created) {
            if (errno != EEXIST)
                return systemFailure("Cannot create the lock", path);
            Result<int> existing = openNoFollow(path, O_RDWR);
            if (!existing) {
                if (existing.kind() == FailureKind::NotFound)
                    continue; // let go of meanwhile
                if (existing.kind() == FailureKind::AccessDenied) {
                    // Another account's lock: it cannot be read, but its owner and age can.
                    struct stat info {};
                    if (holder && ::lstat(path.c_str(), &info) == 0) {
                        *holder = {};
                        // since is the file's time, and the empty host tells the caller that the
                        // text could not be read.
                        holder->account = accountName(accountOf(info.st_uid));
                        holder->since = info.st_mtime;
                    }
                    return fail("The file is locked by another account", FailureKind::Busy);
                }
                return existing.failure();
            }
            fd = *existing;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            return fail("The lock " + path + " is not a regular file", FailureKind::NotRegular);
        }
        // LOCK_NB returns at once instead of waiting for the holder to finish.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Saved first, because readHolder() and close may change errno.
            const int error = errno;
            if (holder)
                readHolder(fd, info, *holder);
            ::close(fd);
            if (error == EWOULDBLOCK)
                return fail("The file is in use by another program", FailureKind::Busy);
            return systemFailure("Cannot lock", path, error);
        }
        // The open alone does not settle this: the superuser can open and lock another account's
        // file.
        if (info.st_uid != ::geteuid()) {
            // Stale, but another account's: not ours to take over or write.
            if (holder)
                readHolder(fd, info, *holder);
            ::close(fd);
            return fail("The lock " + path + " belongs to another account (" +
                            accountName(accountOf(info.st_uid)) + ")",
                        FailureKind::OtherOwner);
        }
        // Still the file of that name? One removed by its holder between our open and lock is not.
        struct stat named {};
        // Say A holds inode 10 and we open it; A removes it and lets go, and C creates inode 11
        // under the name. Our lock on inode 10 then succeeds but guards nothing, and without this
        // check both we and C would hold the lock. The device is compared as well, since inode
        // numbers are unique only within one file system.
        if (::lstat(path.c_str(), &named) != 0 || named.st_ino != info.st_ino ||
            named.st_dev != info.st_dev) {
            ::close(fd);
            continue;
        }
        // Ours, new or left by a program that died: say who holds it now.
        const std::string text = lockText();
        // Emptied first, so that a shorter text leaves no rest of the old one behind it. The
        // position is still 0, as nothing before this moved it.
        if (::ftruncate(fd, 0) != 0 || !writeAll(fd, text.data(), text.size(), path)) {
            const Failure failure = systemFailure("Cannot write the lock", path);
            if (created)
                ::unlink(path.c_str());
            ::close(fd);
            return failure;
        }
        return std::unique_ptr<FileLock>(new FileLock(fd, path));
    }
    // Reached only when all eight tries met a lock that vanished or was replaced between two
    // steps.
    return fail("Cannot lock " + path + ": it keeps changing", FailureKind::Busy);
}

bool isTerminal(std::FILE* stream) {
    // A null stream counts as no terminal, and so does one redirected to a file or a pipe.
    return stream && ::isatty(::fileno(stream)) == 1;
}

} // namespace os
