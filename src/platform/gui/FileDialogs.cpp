/*
 * Hands out one FileDialogs for the whole program: the installed one, or a function-local Qt
 * fallback while the pointer is null.
 */
#include "FileDialogs.h"

#include <QFileDialog>

namespace {
FileDialogs* installedFileDialogs = nullptr;
} // namespace

FileDialogs& FileDialogs::current() {
    static QtFileDialogs fallback;
    return installedFileDialogs ? *installedFileDialogs : fallback;
}

// Only the pointer is kept, so the object must stay alive until another one or nullptr is
// installed.
void FileDialogs::install(FileDialogs* dialogs) {
    installedFileDialogs = dialogs;
}

QString QtFileDialogs::openFileName(QWidget* parent, const QString& startPath) {
    return QFileDialog::getOpenFileName(parent, QString(), startPath,
                                        QString::fromLatin1(kImportFileFilters));
}

QString QtFileDialogs::saveFileName(QWidget* parent, const QString& startPath) {
    return QFileDialog::getSaveFileName(parent, QString(), startPath, QString::fromLatin1(kImportFileFilters),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}
