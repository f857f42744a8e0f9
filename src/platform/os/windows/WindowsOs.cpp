// The files, accounts and terminals of src/platform/os on Windows: CreateFileW with
// FILE_FLAG_OPEN_REPARSE_POINT (a link is opened as itself and refused), CREATE_NEW and a DACL for
// this account alone for new private files, checks on the handle itself, FlushFileBuffers,
// ReplaceFileW (which keeps the old file's attributes, owner and DACL), LockFileEx for locks.
// Accounts are SIDs, in their "S-1-5-..." text.
#include "Files.h"
#include "Terminal.h"

#include "windows/WinAccounts.h"

#include <aclapi.h>
#include <io.h>

#include <cstring>
#include <ctime>
#include <random>

namespace os {

namespace {

// Callers keep handles as plain integers (native_), so this and nativeOf convert both ways without
// changing the value.
HANDLE handleOf(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

std::intptr_t nativeOf(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// Callers branch on the kind, not on the system's number: FileLock::acquire tells a lock file that
// already exists (Exists) from one that has just vanished (NotFound) or is denied (AccessDenied).
// Moving a code to another group changes those paths; a code not listed becomes Other.
FailureKind kindOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return FailureKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return FailureKind::Exists;
    case ERROR_CANT_ACCESS_FILE:
        return FailureKind::Link;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return FailureKind::AccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return FailureKind::NoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FailureKind::Busy;
    default:
        return FailureKind::Other;
    }
}

// "<what> <path>: <the system's words>", with the kind of the error.
Failure systemFailure(const char* what, const std::string& path, DWORD error = GetLastError()) {
    // The default error is read at the moment of the call, so nothing that can change the thread's
    // last error may run between the failing call and this one. Callers that must close a handle
    // first save the error and pass it in.
    return fail(std::string(what) + ' ' + path + ": " + win::errorText(error), kindOf(error));
}

Failure linkFailure(const char* what, const std::string& path) {
    return fail(std::string(what) + ' ' + path + ": it is a symbolic link", FailureKind::Link);
}

// A reparse point that leads elsewhere: a symbolic link or a junction.
bool isLinkTag(DWORD attributes, DWORD tag) {
    // The tag means something only when the attribute bit is set, so the bit is tested first.
    // Reparse points with other tags do not count as links here.
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT);
}

std::int64_t unixSeconds(const FILETIME& time) {
    ULARGE_INTEGER ticks;
    // FILETIME is copied half by half because it is only 4-byte aligned, while the 64-bit ticks
    // are read as one number.
    ticks.LowPart = time.dwLowDateTime;
    ticks.HighPart = time.dwHighDateTime;
    // 100 ns ticks since 1601.
    return static_cast<std::int64_t>(ticks.QuadPart / 10000000ULL) - 11644473600LL;
}

// Owns the descriptor that securityOf fills in; owner and dacl point into that same block and die
// with it. Fill an instance once and pass it by reference: a copy would free the block twice, and
// a second fill would lose the first block.
struct Security {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ~Security() {
        if (descriptor)
            LocalFree(descriptor);
    }
    std::string ownerSid() const { return win::sidBytes(owner); }
};

// Reads from the open handle, which needs READ_CONTROL, so the answer is about the file that was
// opened even if its name has since been given to another one.
bool securityOf(HANDLE file, Security& security) {
    return GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                           &security.owner, nullptr, &security.dacl, nullptr,
                           &security.descriptor) == ERROR_SUCCESS;
}

// Looks the name up afresh, for callers that have no handle: the facts about a path, and a lock
// file that could not be opened.
bool securityOf(const std::string& path, Security& security) {
    return GetNamedSecurityInfoW(win::wide(path).c_str(), SE_FILE_OBJECT,
                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &security.owner,
                                 nullptr, &security.dacl, nullptr, &security.descriptor) == ERROR_SUCCESS;
}

// A file this account made: owned by its account or by the owner its new objects get.
bool ownedHere(const std::string& owner) {
    // The two can differ: files made by an elevated administrator may belong to the Administrators
    // group instead of the user.
    return owner == win::currentSid() || owner == win::defaultOwnerSid();
}

// Accepts both "no handle" values, zero and INVALID_HANDLE_VALUE, so destructors can call it
// unconditionally. The result of the close is dropped; a caller that must know its data reached
// the disk has to sync before.
void closeQuietly(std::intptr_t native) {
    if (native && handleOf(native) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(native));
}

// Checks an open handle: a regular file (no link, folder or device) of this account of at most
// maxSize bytes.
Result<std::int64_t> checkTrusted(HANDLE file, const std::string& path, std::int64_t maxSize) {
    // The file type comes first because the queries below make sense only for a disk file, not for
    // a pipe or a console. Handle checks hold for what will really be read or written, whatever
    // happens to the name. The handle stays open on failure: the caller closes it.
    if (GetFileType(file) != FILE_TYPE_DISK)
        return fail(path + " is not a regular file", FailureKind::NotRegular);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return systemFailure("Cannot read", path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return linkFailure("Cannot open", path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return fail(path + " is not a regular file", FailureKind::NotRegular);
    Security security;
    if (!securityOf(file, security))
        return systemFailure("Cannot read the owner of", path);
    if (!ownedHere(security.ownerSid()))
        return fail(path + " belongs to another account (" + accountName(win::sidText(security.ownerSid())) + ")",
                    FailureKind::OtherOwner);
    // The size arrives as two 32-bit halves: high 1 and low 0 give 4294967296 bytes. The high half
    // must be widened before the shift, or its bits would be lost.
    const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // A negative maxSize means no limit, and a file of exactly maxSize bytes still passes.
    if (maxSize >= 0 && size > maxSize)
        return fail(path + " is larger than " + std::to_string(maxSize) + " bytes", FailureKind::TooLarge);
    return size;
}

// Opens path as itself: a link is opened as the link (and refused by checkTrusted), a folder is
// refused at once.
Result<HANDLE> openNoFollow(const std::string& path, DWORD access) {
    const std::wstring name = win::wide(path);
    // This look at the name gives links and folders a clear failure kind; without it, opening a
    // folder would end as a mere access error. When the attributes cannot be read, CreateFileW
    // below supplies the error.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return linkFailure("Cannot open", path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return fail(path + " is not a regular file", FailureKind::NotRegular);
    // The name may have become a link since the look above, so the flag opens the link itself and
    // the check on the handle can still refuse it. READ_CONTROL and FILE_READ_ATTRIBUTES are added
    // because the owner and file queries need them, even when the caller asks only to append.
    const HANDLE file = CreateFileW(name.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure("Cannot open", path);
    return file;
}

// A new file of this account alone, made only when nothing has the name.
Result<HANDLE> createPrivate(const std::string& path, DWORD access, DWORD share, const char* what) {
    // Holds the security attributes that CreateFileW is given, so it has to live until that call
    // is done.
    win::OwnerOnly only;
    // CREATE_NEW makes the test for an existing name and the creation one step. A taken name fails
    // with kind Exists, which FileLock::acquire relies on, and the file already there is left
    // untouched.
    const HANDLE file = CreateFileW(win::wide(path).c_str(), access | READ_CONTROL, share, only.attributes(),
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure(what, path);
    return file;
}

Result<void> writeAll(HANDLE file, const char* bytes, std::size_t size, const std::string& path) {
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three rounds.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr))
            return systemFailure("Cannot write", path);
        // A write that succeeds with no bytes would make this loop run for ever, so it is reported
        // as a full disk.
        if (written == 0)
            return systemFailure("Cannot write", path, ERROR_DISK_FULL);
        bytes += written;
        size -= written;
    }
    return {};
}

// Returns once the system has flushed the file's buffers, so a write error that was held back can
// surface here; callers treat it as a failed write.
Result<void> syncData(HANDLE file, const std::string& path) {
    if (!FlushFileBuffers(file))
        return systemFailure("Cannot write", path);
    return {};
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

AccountId currentAccount() {
    return win::sidText(win::currentSid());
}

// Falls back to the SID text when no name is found, so messages always have something to show.
std::string accountName(const AccountId& account) {
    const std::string name = win::accountNameOfSid(win::sidFromText(account));
    return name.empty() ? account : name;
}

// Asks whether this process runs elevated, not whether the account is an administrator: without
// elevation the answer is false. A failed query also counts as false.
bool isSuperuser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD length = 0;
    const bool elevated = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length) &&
                          elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

std::string hostName() {
    wchar_t name[256] = {};
    // Goes in as the buffer's size and comes back as the number of characters without the
    // terminator, which is why it can serve as the string's length below.
    DWORD length = 256;
    if (!GetComputerNameExW(ComputerNameDnsHostname, name, &length))
        return {};
    return win::utf8(std::wstring(name, length));
}

std::int64_t processId() {
    return static_cast<std::int64_t>(GetCurrentProcessId());
}

namespace {

// When the security cannot be read, the facts keep their default owner and access values, so a
// caller cannot tell that from the facts of a fresh EntryFacts.
void fillOwnership(const std::string& path, EntryFacts& facts) {
    Security security;
    if (!securityOf(path, security))
        return;
    facts.owner = win::sidText(security.ownerSid());
    facts.othersMayAccess = win::othersAllowed(security.dacl, security.owner, win::kAnyRights);
}

} // namespace

EntryFacts entryFacts(const std::string& path) {
    EntryFacts facts;
    WIN32_FIND_DATAW found{};
    // The search returns the directory entry itself, so a link is described as a link and not as
    // its target; targetFacts is the counterpart that follows it.
    const HANDLE search = FindFirstFileW(win::wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return facts;
    FindClose(search);
    facts.exists = true;
    // For a reparse point, dwReserved0 of the find data holds its tag. The link test must come
    // first, since a link to a folder also carries the directory attribute and would otherwise
    // pass for a folder.
    facts.isLink = isLinkTag(found.dwFileAttributes, found.dwReserved0);
    facts.isFolder = !facts.isLink && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    facts.isRegular = !facts.isLink && !facts.isFolder && !(found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    facts.size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
    facts.modified = unixSeconds(found.ftLastWriteTime);
    // For a link the owner and access fields stay at their defaults.
    if (!facts.isLink)
        fillOwnership(path, facts);
    return facts;
}

EntryFacts targetFacts(const std::string& path) {
    EntryFacts facts;
    // Without FILE_FLAG_OPEN_REPARSE_POINT the system follows links to the end, and
    // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened at all. A dangling link, or a
    // target that refuses these rights, is reported as not existing.
    const HANDLE file = CreateFileW(win::wide(path).c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return facts;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info)) {
        facts.exists = true;
        facts.isFolder = info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        facts.isRegular = !facts.isFolder && GetFileType(file) == FILE_TYPE_DISK;
        facts.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        facts.modified = unixSeconds(info.ftLastWriteTime);
        Security security;
        // The owner is read through the same handle as the size and times, so all facts describe
        // one file.
        if (securityOf(file, security)) {
            facts.owner = win::sidText(security.ownerSid());
            facts.othersMayAccess = win::othersAllowed(security.dacl, security.owner, win::kAnyRights);
        }
    }
    CloseHandle(file);
    return facts;
}

FolderFacts folderFacts(const std::string& folder) {
    FolderFacts facts;
    const DWORD attributes = GetFileAttributesW(win::wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return facts;
    Security security;
    // A folder whose owner and DACL cannot be read is returned with exists still unset, the same
    // answer as for a missing one; exists is set only when the other two facts are known.
    if (!securityOf(folder, security))
        return facts;
    facts.exists = true;
    facts.owner = win::sidText(security.ownerSid());
    facts.writableByOthers = win::othersAllowed(security.dacl, security.owner, win::kWriteRights);
    return facts;
}

bool mayWriteFolder(const std::string& folder) {
    // What the DACL, the attributes and the volume allow together is known only by trying.
    std::random_device random;
    // The process number and up to 24 random bits keep probes of concurrent programs apart;
    // CREATE_NEW makes sure a clash opens nobody's file but counts as "may not write".
    const std::string probe =
        folder + "\\.tarvik-probe-" + std::to_string(processId()) + "-" + std::to_string(random() & 0xffffff);
    // The system deletes the probe when its only handle closes, even if the program dies in
    // between. That is why DELETE is asked for along with GENERIC_WRITE.
    const HANDLE file = CreateFileW(win::wide(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

Result<std::string> linkTarget(const std::string& path) {
    // Where the link leads as the system resolves it: Windows keeps no plain text of a link that
    // its API hands out.
    const HANDLE file = CreateFileW(win::wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure("Cannot read the link", path);
    wchar_t target[32768] = {};
    const DWORD length = GetFinalPathNameByHandleW(file, target, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // Saved before CloseHandle, which may overwrite it.
    const DWORD error = GetLastError();
    CloseHandle(file);
    // On success the length leaves out the terminator; a buffer that is too small gives the size
    // needed instead, so 32768 or more means the text was not written.
    if (length == 0 || length >= 32768)
        return systemFailure("Cannot read the link", path, error);
    std::wstring text(target, length);
    if (text.rfind(L"\\\\?\\", 0) == 0)
        text.erase(0, 4);
    return win::utf8(text);
}

// Takes over the handle. left_ starts from the limit and not from the size found at opening, so a
// file that grows may still be read up to the limit.
TrustedReader::TrustedReader(std::intptr_t native, std::int64_t size, std::int64_t maxSize, std::string path)
    : native_(native), size_(size), left_(maxSize), path_(std::move(path)) {}

TrustedReader::~TrustedReader() {
    closeQuietly(native_);
}

Result<std::unique_ptr<TrustedReader>> TrustedReader::open(const std::string& path, std::int64_t maxSize) {
    Result<HANDLE> file = openNoFollow(path, GENERIC_READ);
    if (!file)
        return file.failure();
    const Result<std::int64_t> size = checkTrusted(*file, path, maxSize);
    // Until a reader object owns the handle, each way out has to close it by hand.
    if (!size) {
        CloseHandle(*file);
        return size.failure();
    }
    return std::unique_ptr<TrustedReader>(new TrustedReader(nativeOf(*file), *size, maxSize, path));
}

// Returns 0 at the end of the file. After a TooLarge failure the buffer may already hold bytes,
// which the caller must not use.
Result<std::size_t> TrustedReader::read(char* buffer, std::size_t size) {
    // The file may grow after the check: never past the bound.
    std::size_t wanted = left_ < 0 ? size : std::min<std::size_t>(size, static_cast<std::size_t>(left_ + 1));
    wanted = std::min<std::size_t>(wanted, 1u << 30);
    DWORD got = 0;
    if (!ReadFile(handleOf(native_), buffer, static_cast<DWORD>(wanted), &got, nullptr))
        return systemFailure("Cannot read", path_);
    if (left_ >= 0) {
        if (static_cast<std::int64_t>(got) > left_)
            return fail(path_ + " is larger than allowed", FailureKind::TooLarge);
        left_ -= got;
    }
    return static_cast<std::size_t>(got);
}

AppendFile::AppendFile(std::intptr_t native, std::int64_t size, std::string path)
    : native_(native), size_(size), path_(std::move(path)) {}

AppendFile::~AppendFile() {
    closeQuietly(native_);
}

// FILE_APPEND_DATA without FILE_WRITE_DATA: every write goes to the end, whole.
Result<std::unique_ptr<AppendFile>> AppendFile::create(const std::string& path) {
    // Others may open the file to read while this handle lives, but not to write: a second
    // AppendFile::open on it fails with kind Busy.
    Result<HANDLE> file = createPrivate(path, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, "Cannot create");
    if (!file)
        return file.failure();
    return std::unique_ptr<AppendFile>(new AppendFile(nativeOf(*file), 0, path));
}

Result<std::unique_ptr<AppendFile>> AppendFile::open(const std::string& path, std::int64_t maxSize) {
    // Only the right to append is asked for, so the handle cannot overwrite what is already in the
    // file; the ownership and size checks follow before anyone gets it.
    Result<HANDLE> file = openNoFollow(path, FILE_APPEND_DATA | SYNCHRONIZE);
    if (!file)
        return file.failure();
    const Result<std::int64_t> size = checkTrusted(*file, path, maxSize);
    if (!size) {
        CloseHandle(*file);
        return size.failure();
    }
    return std::unique_ptr<AppendFile>(new AppendFile(nativeOf(*file), *size, path));
}

Result<void> AppendFile::append(const char* bytes, std::size_t size) {
    // One write: a whole line or, on a full disk, a torn one that a reader recognises.
    DWORD written = 0;
    const BOOL done = WriteFile(handleOf(native_), bytes, static_cast<DWORD>(size), &written, nullptr);
    const DWORD error = GetLastError();
    // Counted before the error checks, so that size_ includes the bytes of a torn line that did
    // reach the file.
    size_ += written;
    if (!done)
        return systemFailure("Cannot write", path_, error);
    if (written != size)
        return systemFailure("Cannot write", path_, ERROR_DISK_FULL);
    return {};
}

// append alone leaves the data in the system's buffers; call this when a line has to survive a
// power failure.
Result<void> AppendFile::sync() {
    return syncData(handleOf(native_), path_);
}

Result<void> createSecretFile(const std::string& path, const std::string& bytes) {
    // Share mode 0 keeps every other open out until the content is complete. A file that already
    // exists is an error and is neither changed nor deleted.
    Result<HANDLE> file = createPrivate(path, GENERIC_WRITE, 0, "Cannot create");
    if (!file)
        return file.failure();
    Result<void> written = writeAll(*file, bytes.data(), bytes.size(), path);
    if (written)
        written = syncData(*file, path);
    // Must come before the deletion: the handle shares nothing, so DeleteFileW would fail while it
    // is open.
    CloseHandle(*file);
    if (!written)
        DeleteFileW(win::wide(path).c_str());
    return written;
}

// Writes the new content to a temporary file beside the old one, flushes it, and only then puts it
// under the real name. A failure while writing therefore leaves the old file as it was.
Result<void> replaceFile(const std::string& path, const std::string& bytes) {
    const std::wstring name = win::wide(path);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(name.c_str(), &found);
    // Decides the last step: ReplaceFileW needs a file to replace, while a new name is filled by a
    // move.
    const bool existed = search != INVALID_HANDLE_VALUE;
    if (existed) {
        FindClose(search);
        if (isLinkTag(found.dwFileAttributes, found.dwReserved0))
            return linkFailure("Cannot replace", path);
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            return fail("Cannot replace " + path + ": it is not a regular file", FailureKind::NotRegular);
    }
    std::random_device random;
    std::string temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // Tries up to 16 random names, and only a name already taken leads to another try; any other
    // error, such as a denied folder, would repeat and is returned at once. The file lies in the
    // same folder, so the final step stays on one volume.
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
        temporary = path + ".tarvik-save-" + std::to_string(random() & 0xffffff);
        // The folder's inherited DACL, as any new file there gets.
        file = CreateFileW(win::wide(temporary).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return systemFailure("Cannot create a file beside", path);
    }
    if (file == INVALID_HANDLE_VALUE)
        return systemFailure("Cannot create a file beside", path, ERROR_FILE_EXISTS);
    Result<void> done = writeAll(file, bytes.data(), bytes.size(), path);
    if (done)
        done = syncData(file, path);
    // The handle shares nothing, so it must be closed before the file can be moved. A failing
    // close counts as a failed write, but does not hide an earlier error.
    if (!CloseHandle(file) && done)
        done = systemFailure("Cannot write", path);
    const std::wstring replacement = win::wide(temporary);
    if (done && existed) {
        // The old file's attributes, owner, DACL and creation time stay; the data is the new.
        if (!ReplaceFileW(name.c_str(), replacement.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                          nullptr))
            done = systemFailure("Cannot replace", path);
    } else if (done &&
               !MoveFileExW(replacement.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = systemFailure("Cannot replace", path);
    }
    // The error is already stored in done, so this cleanup cannot change what is reported.
    if (!done)
        DeleteFileW(replacement.c_str());
    return done;
}

// A file that is already gone counts as success, so removal can be repeated.
Result<void> removeFile(const std::string& path) {
    const std::wstring name = win::wide(path);
    if (DeleteFileW(name.c_str()))
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return {};
    // A link to a folder is removed as a folder entry.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    // Both bits are required: an ordinary folder, even an empty one, is never removed here.
    // RemoveDirectoryW takes away the link and leaves its target alone. If it fails too, the first
    // error is the one reported.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(name.c_str()))
        return {};
    return systemFailure("Cannot remove", path, error);
}

Result<void> renameFile(const std::string& from, const std::string& to) {
    // An existing target is replaced. Copying is not allowed by the flags, so a rename to another
    // volume fails instead of becoming a slow copy that could stop halfway.
    if (!MoveFileExW(win::wide(from).c_str(), win::wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemFailure("Cannot rename", from);
    return {};
}

// Makes each missing level from the left, with access for this account alone; levels that exist
// keep their access rights. For C:\a\b the prefixes are C:, C:\a and C:\a\b, of which the first is
// skipped.
Result<void> makeFolders(const std::string& folder) {
    if (folder.empty())
        return {};
    win::OwnerOnly only;
    std::size_t start = 0;
    // The bound includes folder.size(), so a trailing separator adds one more round on the same
    // folder, which by then exists and is skipped.
    while (start <= folder.size()) {
        std::size_t end = start;
        while (end < folder.size() && !isSeparator(folder[end]))
            ++end;
        const std::string at = folder.substr(0, end);
        start = end + 1;
        // Nothing to make for the root, a drive ("C:") or a share's first parts ("\\server\share").
        if (at.empty() || (at.size() == 2 && at[1] == ':') || at.find_first_not_of("/\\") == std::string::npos)
            continue;
        const std::wstring name = win::wide(at);
        if (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        // Another program may make the same folder between the look above and this call; that is
        // as good as having made it here.
        if (!CreateDirectoryW(name.c_str(), only.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
            const DWORD error = GetLastError();
            // This skips a failure at any level of a share path, not just its first two parts; the
            // check after the loop is what reports a folder that could not be made there.
            if (at.rfind("\\\\", 0) == 0 || at.rfind("//", 0) == 0)
                continue; // a share's server or name: not a folder one can make
            return systemFailure("Cannot create the folder", at, error);
        }
    }
    // Catches what the loop lets pass: failed levels on a share, and a name that exists but is a
    // file.
    const DWORD attributes = GetFileAttributesW(win::wide(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return systemFailure("Cannot create the folder", folder, ERROR_DIRECTORY);
    return {};
}

namespace {

// The byte the lock holds, far past the text, so that the holder's text stays readable: a
// Windows lock keeps other handles from reading what it covers.
constexpr DWORD kLockOffsetHigh = 0x7fffffff;

// The lock file's text: "<process> <since> <host>\n".
std::string lockText() {
    // readHolder parses exactly this order, and everything after the second number up to the line
    // end is the host, so a change here needs one there.
    return std::to_string(processId()) + ' ' + std::to_string(static_cast<std::int64_t>(std::time(nullptr))) +
           ' ' + hostName() + '\n';
}

// Fills in what it can and leaves the rest. The last write time stands in for the start time until
// the text gives a better one, for example while a new holder has locked the file but not yet
// written to it.
void readHolder(HANDLE file, LockHolder& holder) {
    Security security;
    if (securityOf(file, security))
        holder.account = accountName(win::sidText(security.ownerSid()));
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info))
        holder.since = unixSeconds(info.ftLastWriteTime);
    // One byte less than the buffer is read, so the text always ends in a zero for the parsing
    // below.
    char text[512] = {};
    DWORD got = 0;
    // A zero offset reads from the start of the file, wherever the handle's position is.
    OVERLAPPED at{};
    if (!ReadFile(file, text, sizeof text - 1, &got, &at) || got == 0)
        return;
    char* end = nullptr;
    // For "4120 1700000000 alpha" and a line end, process becomes 4120, since 1700000000 and host
    // "alpha". Each strtoll leaves end just behind its number.
    holder.process = std::strtoll(text, &end, 10);
    holder.since = std::strtoll(end, &end, 10);
    while (*end == ' ')
        ++end;
    holder.host.assign(end, std::strcspn(end, "\n"));
}

// Tries to lock one byte without waiting. The range may lie past the end of the file, so the file
// does not grow. The lock belongs to the handle: the system drops it on close or when the process
// dies, so a lock file left behind does not block anyone.
bool lockHeld(HANDLE file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// True when the file was removed (by its last holder) after we opened it.
bool deletePending(HANDLE file) {
    FILE_STANDARD_INFO info{};
    return GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) && info.DeletePending;
}

} // namespace

FileLock::FileLock(std::intptr_t native, std::string path) : native_(native), path_(std::move(path)) {}

// The delete works with the handle open because all openers share deletion.
FileLock::~FileLock() {
    // Removed while still locked: whoever opened it meanwhile finds, once locked, that it is gone.
    DeleteFileW(win::wide(path_).c_str());
    closeQuietly(native_);
}

// Being locked means holding the byte lock, not that the file exists. Each attempt creates or
// opens the file, takes the byte, and then checks the owner and that the file still has its name.
// holder may be null; otherwise it receives what is known of the program in the way.
Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::string& path, LockHolder* holder) {
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    for (int attempt = 0; attempt < 8; ++attempt) {
        // All sharing is allowed, so that others can open the file, read the holder's text and try
        // the byte lock themselves.
        Result<HANDLE> file = createPrivate(path, GENERIC_READ | GENERIC_WRITE | DELETE, kShare, "Cannot create the lock");
        const bool created = file.ok();
        if (!created) {
            if (file.kind() != FailureKind::Exists)
                return file.failure();
            file = openNoFollow(path, GENERIC_READ | GENERIC_WRITE | DELETE);
            if (!file) {
                if (file.kind() == FailureKind::NotFound)
                    continue; // let go of meanwhile
                if (file.kind() == FailureKind::AccessDenied) {
                    // Another account's lock (or one being removed): its owner may still be read.
                    Security security;
                    // No handle could be had, so only the owner is looked up by name; the reset
                    // clears process, time and host, which remain unknown.
                    if (holder && securityOf(path, security)) {
                        *holder = {};
                        holder->account = accountName(win::sidText(security.ownerSid()));
                    }
                    return fail("The file is locked by another account", FailureKind::Busy);
                }
                return file.failure();
            }
        }
        const HANDLE handle = *file;
        BY_HANDLE_FILE_INFORMATION info{};
        // Ownership is deliberately not checked yet: a lock held by another account should be
        // reported as in use, with its holder, before its owner matters.
        if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            CloseHandle(handle);
            return fail("The lock " + path + " is not a regular file", FailureKind::NotRegular);
        }
        if (!lockHeld(handle)) {
            // Saved because readHolder and CloseHandle make system calls that may overwrite it.
            const DWORD error = GetLastError();
            if (holder)
                readHolder(handle, *holder);
            CloseHandle(handle);
            if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
                return fail("The file is in use by another program", FailureKind::Busy);
            return systemFailure("Cannot lock", path, error);
        }
        Security security;
        if (!securityOf(handle, security) || !ownedHere(security.ownerSid())) {
            // Stale, but another account's: not ours to take over or write.
            if (holder)
                readHolder(handle, *holder);
            CloseHandle(handle);
            return fail("The lock " + path + " belongs to another account (" +
                            accountName(win::sidText(security.ownerSid())) + ")",
                        FailureKind::OtherOwner);
        }
        // A previous holder may have deleted the file between our open and our lock. A lock on it
        // would guard nothing, as the next program would create a new file under the same name and
        // lock that one, so the attempt starts over after a short pause.
        if (deletePending(handle)) {
            CloseHandle(handle);
            Sleep(1);
            continue;
        }
        // Ours, new or left by a program that died: say who holds it now.
        const std::string text = lockText();
        LARGE_INTEGER start{};
        // The old text is cut off before writing; otherwise a shorter new text would leave the end
        // of a longer old one behind it.
        if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle) ||
            !writeAll(handle, text.data(), text.size(), path)) {
            const Failure failure = systemFailure("Cannot write the lock", path);
            CloseHandle(handle);
            // Only a file made in this attempt is removed; one found there stays.
            if (created)
                DeleteFileW(win::wide(path).c_str());
            return failure;
        }
        // From here the object owns the handle, and with it the lock, until its destructor runs.
        return std::unique_ptr<FileLock>(new FileLock(nativeOf(handle), path));
    }
    return fail("Cannot lock " + path + ": it keeps changing", FailureKind::Busy);
}

bool isTerminal(std::FILE* stream) {
    if (!stream)
        return false;
    // _isatty is true for any character device (NUL too): a console is what has a console mode.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    // A redirected stream is a file or a pipe and fails the type test; the mode itself is not
    // used, only whether it can be read.
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode);
}

} // namespace os
