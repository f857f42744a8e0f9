/*
 * Walks a path's symbolic links one hop at a time until it meets a regular file or a name that
 * does not exist, and returns that path. Each hop compares the owners of the link and its folder
 * before reading the target.
 */
#include "SaveTarget.h"

#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kMostLinks = 40; // as the kernel's own limit

std::string systemPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

Result<QString> resolveSaveTarget(const QString& path) {
    QString at = QFileInfo(path).absoluteFilePath();
    for (int links = 0; links <= kMostLinks; ++links) {
        const os::EntryFacts entry = os::entryFacts(systemPath(at));
        // A link to a missing file ends here too, with the name it points to rather than the
        // link's own.
        if (!entry.exists || entry.isRegular)
            return at;
        if (!entry.isLink)
            return fail("not a regular file", FailureKind::NotRegular);
        const QString folder = QFileInfo(at).absolutePath();
        const os::FolderFacts facts = os::folderFacts(systemPath(folder));
        if (facts.writableByOthers && entry.owner != os::currentAccount() && entry.owner != facts.owner)
            return fail(QStringLiteral("%1 is a symbolic link of another account (%2) in a folder others can "
                                       "write; it is not followed")
                            .arg(at, QString::fromLocal8Bit(os::accountName(entry.owner).c_str()))
                            .toLocal8Bit()
                            .toStdString(),
                        FailureKind::Link);
        const Result<std::string> target = os::linkTarget(systemPath(at));
        if (!target)
            return target.failure();
        // A relative target counts from the link's folder: /a/b leading to ../c gives /c. An
        // absolute one replaces the path.
        at = QDir::cleanPath(QDir(folder).absoluteFilePath(QFile::decodeName(target->c_str())));
    }
    return fail("too many levels of symbolic links", FailureKind::Link);
}
