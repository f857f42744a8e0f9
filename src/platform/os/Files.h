#pragma once
// The files of the import that must survive a crash or must not be planted by someone else: an
// append-only synced file, a file replaced whole keeping its owner and mode, a secret file, a file
// opened without following links and checked to be this account's regular file of a bounded size,
// a lock that names its holder. The system's own part is one file, chosen by CMake (posix/ or
// windows/); nothing here names a type of either system.
//
// Paths are the system's bytes of the name: QFile::encodeName() on POSIX, UTF-8 on Windows.
// Every call that can fail returns a Result whose reason is a sentence with the path and the
// system's words, ready to show.
#include "Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace os {

// An account as the system names it (a user id on POSIX, a SID on Windows): equal for the same
// account, never shown as it is (accountName() is).
using AccountId = std::string;

AccountId currentAccount();
// The account's login name, else its id as text.
std::string accountName(const AccountId& account);
// Whether this process runs as the superuser (root, or an elevated administrator).
bool isSuperuser();
std::string hostName();
std::int64_t processId();

// What the system says of one entry of a folder; a symbolic link is not followed.
struct EntryFacts {
    bool exists = false;
    bool isLink = false;
    bool isRegular = false;
    bool isFolder = false;
    AccountId owner;
    std::int64_t size = 0;
    std::int64_t modified = 0;    // seconds since 1970 (UTC)
    bool othersMayAccess = false; // another account (its group, or everyone) may read or write it
};
EntryFacts entryFacts(const std::string& path);
// The same of what a symbolic link at path points to (isLink is then false).
EntryFacts targetFacts(const std::string& path);

// A folder as trust checks see it (a link to a folder is followed).
struct FolderFacts {
    bool exists = false;
    AccountId owner;
    bool writableByOthers = false; // another account (its group, or everyone) may add or remove entries
    bool sticky = false;           // entries may be removed or renamed only by their owners
};
FolderFacts folderFacts(const std::string& folder);

// Whether this account may add and remove entries in folder.
bool mayWriteFolder(const std::string& folder);

// The text of a symbolic link (where it points, as written in it).
Result<std::string> linkTarget(const std::string& path);

// A file opened for reading without following a symbolic link (nor waiting on a FIFO or a device)
// that is a regular file of this account of at most maxSize bytes; anything else is refused with
// a reason and the kind Link, NotRegular, OtherOwner, TooLarge or NotFound.
class TrustedReader {
public:
    static Result<std::unique_ptr<TrustedReader>> open(const std::string& path, std::int64_t maxSize);
    ~TrustedReader();
    TrustedReader(const TrustedReader&) = delete;
    TrustedReader& operator=(const TrustedReader&) = delete;

    // Up to size bytes at the current place; 0 at the end. Never past maxSize in all.
    Result<std::size_t> read(char* buffer, std::size_t size);
    std::int64_t size() const { return size_; }

private:
    TrustedReader(std::intptr_t native, std::int64_t size, std::int64_t maxSize, std::string path);
    std::intptr_t native_;
    std::int64_t size_;
    std::int64_t left_;
    std::string path_;
};

// The whole of a trusted file (TrustedReader's checks), at most maxSize bytes.
Result<std::string> readTrusted(const std::string& path, std::int64_t maxSize);

// A file only ever appended to, each append whole or a failure (a short write is NoSpace), whose
// bytes reach the disk at sync().
class AppendFile {
public:
    // A new file of this account alone (mode 0600), made only when nothing (a link included) has
    // the name: otherwise Exists (or Link).
    static Result<std::unique_ptr<AppendFile>> create(const std::string& path);
    // An existing file, with TrustedReader's checks.
    static Result<std::unique_ptr<AppendFile>> open(const std::string& path, std::int64_t maxSize);
    ~AppendFile(); // closes without syncing
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    Result<void> append(const char* bytes, std::size_t size);
    // The appended bytes are on the disk when this returns.
    Result<void> sync();
    std::int64_t size() const { return size_; }
    const std::string& path() const { return path_; }

private:
    AppendFile(std::intptr_t native, std::int64_t size, std::string path);
    std::intptr_t native_;
    std::int64_t size_;
    std::string path_;
};

// Writes a new file of this account alone (mode 0600, created only when nothing has the name),
// synced before it returns.
Result<void> createSecretFile(const std::string& path, const std::string& bytes);

// Replaces the file at path with bytes through a temporary file beside it, synced and renamed over
// it, so that a failure leaves the old file whole. An existing file keeps its owner, group and
// mode (where the system lets the owner be set); a new one gets the mode a new file gets. path is
// the file itself: a symbolic link there is refused (Link), a caller resolves links first.
Result<void> replaceFile(const std::string& path, const std::string& bytes);

// Removes the entry (a link itself, not what it points to); a missing one is no failure.
Result<void> removeFile(const std::string& path);
// Renames from to to, replacing to.
Result<void> renameFile(const std::string& from, const std::string& to);
// Makes the folder and its parents, for this account alone where it makes them.
Result<void> makeFolders(const std::string& folder);

// Who holds a lock: as its file says (host, process, since) and as the system says (account).
struct LockHolder {
    std::string account; // login name
    std::string host;    // empty when the lock cannot be read (another account's)
    std::int64_t process = 0;
    std::int64_t since = 0; // seconds since 1970 (UTC)
};

// A lock file held from acquire() to its destruction, which removes it. It is this account's
// regular file (mode 0600, made with O_EXCL, opened without following links) holding the holder's
// host, process and start, and locked by the system while held, so that a lock whose holder died
// (a kill, a crash, a power loss) is taken over. A lock held by a live program is Busy, with holder
// filled in; a link or anything but a regular file in its place is refused.
class FileLock {
public:
    static Result<std::unique_ptr<FileLock>> acquire(const std::string& path, LockHolder* holder = nullptr);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    const std::string& path() const { return path_; }

private:
    FileLock(std::intptr_t native, std::string path);
    std::intptr_t native_;
    std::string path_;
};

} // namespace os
