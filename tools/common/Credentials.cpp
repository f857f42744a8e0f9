/*
 * Gets the access and verify codes from a credentials file or from systemd's folder and hands them
 * over as a pair, never one alone. A credentials file passes the ownership and permission checks
 * first, then a read of limited size, then line by line parsing. The systemd files share the
 * limited read, but each holds a bare code. Failures are told through the caller's error text,
 * which must be empty on entry.
 */
#include "Credentials.h"

#include "ToolSignOn.h"
#include "LocalText.h"
#include "TorvoLogin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdlib>

using ourtext::arg;
using ourtext::translate;

namespace {

constexpr qint64 kMaxCredentialsFile = 64 * 1024;

// Zeros are written before the clear, since clear alone would release the memory with the code
// still in it.
void wipeBytes(QByteArray& bytes) {
    bytes.fill('\0');
    bytes.clear();
}

// An owner-only regular file of this account: anything else may have been read, or written, by
// someone else.
bool isPrivateFile(const QString& path, std::string& error) {
    // QFileInfo follows symbolic links, so the checks below concern the file a link leads to.
    const QFileInfo info(path);
    const std::string shown = path.toLocal8Bit().toStdString();
    if (!info.exists()) {
        error = arg(translate("Credentials", "cannot read %1: no such file"), {shown});
        return false;
    }
    if (!info.isFile()) {
        error = arg(translate("Credentials", "%1 is not a regular file"), {shown});
        return false;
    }
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // One bit for group or others is enough to refuse: mode 600 or 400 passes, 640 does not.
    if (info.permissions() & others) {
        error = arg(translate("Credentials",
                              "%1 may be read or written by others than its owner; it is not used (chmod 600 %1)"),
                    {shown});
        return false;
    }
    // The effective user counts, which is the account the file would be opened as.
    if (info.ownerId() != ::geteuid()) {
        error = arg(translate("Credentials", "%1 belongs to another account; it is not used"), {shown});
        return false;
    }
    return true;
}

std::optional<QByteArray> readSmallFile(const QString& path, std::string& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = arg(translate("Credentials", "cannot read %1: %2"),
                    {path.toLocal8Bit().toStdString(), file.errorString().toLocal8Bit().toStdString()});
        return std::nullopt;
    }
    // One byte beyond the limit is asked for, so an oversized file shows itself without being read
    // whole: 65536 bytes pass, a 65537th is refused.
    QByteArray content = file.read(kMaxCredentialsFile + 1);
    if (content.size() > kMaxCredentialsFile) {
        wipeBytes(content);
        error = arg(translate("Credentials", "%1 is larger than %2 bytes"),
                    {path.toLocal8Bit().toStdString(), std::to_string(kMaxCredentialsFile)});
        return std::nullopt;
    }
    return content;
}

// A code as a file holds it: one line, its line end not part of it.
std::string codeOf(QByteArray line) {
    // Spaces are left alone, as they may belong to the code; only line ends at the tail are
    // dropped.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    std::string code = line.toStdString();
    wipeBytes(line);
    return code;
}

} // namespace

std::string defaultCredentialsFile() {
    return (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/tarvik/credentials"))
        .toLocal8Bit()
        .toStdString();
}

std::optional<SignOnCodes> readCredentialsFile(const std::string& path, std::string& error) {
    const QString file = QString::fromLocal8Bit(path.c_str());
    if (!isPrivateFile(file, error))
        return std::nullopt;
    std::optional<QByteArray> content = readSmallFile(file, error);
    if (!content)
        return std::nullopt;
    std::optional<std::string> access, verify;
    int lineNumber = 0;
    // Line numbers count blank and comment lines too, so the number in an error matches what an
    // editor shows.
    for (const QByteArray& line : content->split('\n')) {
        ++lineNumber;
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        if (text.trimmed().isEmpty() || text.trimmed().startsWith('#'))
            continue;
        // The key must stand at the very start of the line and is 12 characters long, as is the
        // other one. If a key comes twice, the later line wins.
        if (text.startsWith("access-code=")) {
            access = codeOf(text.mid(12));
        } else if (text.startsWith("verify-code=")) {
            verify = codeOf(text.mid(12));
        } else {
            // The line may hold a code: it is not shown.
            error = arg(translate("Credentials", "%1 line %2: neither access-code= nor verify-code= (a comment "
                                                 "begins with #)"),
                        {path, std::to_string(lineNumber)});
            // Leaves the loop instead of returning, so that the content and a code already taken
            // are still wiped below.
            break;
        }
    }
    wipeBytes(*content);
    // An error from the loop takes precedence. With both lines missing, access-code= is the one
    // named.
    if (error.empty() && (!access || !verify))
        error = arg(translate("Credentials", "%1 has no %2 line"), {path, access ? "verify-code=" : "access-code="});
    if (!error.empty()) {
        if (access)
            WipeSecret(*access);
        if (verify)
            WipeSecret(*verify);
        return std::nullopt;
    }
    return SignOnCodes{std::move(*access), std::move(*verify)};
}

// An unset or empty variable, or a folder with neither file, leaves error untouched, which lets
// the caller tell "nothing here" from a failure and go on to another source.
std::optional<SignOnCodes> readSystemdCredentials(std::string& error) {
    const char* folder = std::getenv("CREDENTIALS_DIRECTORY");
    if (!folder || !*folder)
        return std::nullopt;
    const QDir dir(QString::fromLocal8Bit(folder));
    const QString accessFile = dir.filePath(QStringLiteral("tarvik-access-code"));
    const QString verifyFile = dir.filePath(QStringLiteral("tarvik-verify-code"));
    const bool haveAccess = QFileInfo::exists(accessFile), haveVerify = QFileInfo::exists(verifyFile);
    if (!haveAccess && !haveVerify)
        return std::nullopt;
    if (!haveAccess || !haveVerify) {
        // With the access file alone, this reads "holds tarvik-access-code but not
        // tarvik-verify-code".
        error = arg(translate("Credentials", "$CREDENTIALS_DIRECTORY holds %1 but not %2"),
                    {haveAccess ? "tarvik-access-code" : "tarvik-verify-code",
                     haveAccess ? "tarvik-verify-code" : "tarvik-access-code"});
        return std::nullopt;
    }
    std::optional<QByteArray> access = readSmallFile(accessFile, error);
    if (!access)
        return std::nullopt;
    std::optional<QByteArray> verify = readSmallFile(verifyFile, error);
    if (!verify) {
        // The access code has already been read by now and must not stay in memory when the second
        // file fails.
        wipeBytes(*access);
        return std::nullopt;
    }
    // Moving the contents in lets codeOf wipe the buffers that were read, not copies of them.
    return SignOnCodes{codeOf(std::move(*access)), codeOf(std::move(*verify))};
}
