/*
 * Keeps a short list of file paths in numbered settings values and shows it as a menu. add rereads
 * the stored list, reorders it and writes every slot back; the menu reads it again through paths
 * each time it opens and emits openRequested with the full path of the chosen item.
 */
#include "RecentFiles.h"

#include "Registry.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr char kRecentFilesKey[] = "Software\\Torvo\\Tarvik\\Recent Files";

// Slots count from 0 in code and from 1 in the settings: index 0 is the value "1".
std::string valueName(int index) {
    return std::to_string(index + 1);
}

} // namespace

QStringList RecentFiles::paths() {
    QStringList list;
    for (int i = 0; i < Capacity; ++i)
        if (const auto path =
                Registry::current().readString(RootKey::CurrentUser, kRecentFilesKey, valueName(i));
            path && !path->empty())
            list.append(QString::fromStdString(*path));
    return list;
}

void RecentFiles::add(const QString& path) {
    QStringList list = paths();
    // Made absolute before the comparison, so a relative spelling of a stored file replaces its
    // entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    list.removeAll(absolute);
    list.prepend(absolute);
    // With A to E stored, adding F makes six entries and E falls off. Unused slots are written
    // empty, which paths skips.
    for (int i = 0; i < Capacity; ++i)
        Registry::current().writeString(RootKey::CurrentUser, kRecentFilesKey, valueName(i),
                                        i < list.size() ? list[i].toStdString() : std::string());
}

RecentFilesMenu::RecentFilesMenu(QWidget* parent) : QMenu(QStringLiteral("&Recent Files"), parent) {
    setObjectName(QStringLiteral("RecentFiles1"));
    menuAction()->setObjectName(QStringLiteral("RecentFiles1Item"));
    connect(this, &QMenu::aboutToShow, this, &RecentFilesMenu::fill);
    fill();
}

void RecentFilesMenu::fill() {
    clear();
    const QStringList list = RecentFiles::paths();
    for (int i = 0; i < list.size(); ++i) {
        const QString& path = list[i];
        QAction* item = addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(path).fileName()));
        item->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setStatusTip(QDir::toNativeSeparators(path));
        // The path is captured by value because the list ends with this call, long before a click.
        connect(item, &QAction::triggered, this, [this, path] { emit openRequested(path); });
    }
    if (list.isEmpty())
        addAction(QStringLiteral("No files opened yet"))->setEnabled(false);
}
