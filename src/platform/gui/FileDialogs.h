#pragma once
// The open and save dialogs go through here, so that a test can answer them without a window.
// Both start on all files, which shows an import file whatever its extension (any text file can
// be one), and offer the usual import files second; neither adds a default extension, and the
// save dialog does not ask before replacing a file.
#include <QString>

class QWidget;

inline const char kImportFileFilters[] = "All files (*);;Import files (*.csv *.txt)";

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path, or an empty text when the user cancelled. startPath is the file or folder
    // the dialog opens on (empty: the dialog's own choice).
    virtual QString openFileName(QWidget* parent, const QString& startPath) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& startPath) = 0;

    static FileDialogs& current();
    static void install(FileDialogs* dialogs); // not owned; nullptr restores the Qt dialogs
};

// The desktop form: QFileDialog.
class QtFileDialogs : public FileDialogs {
public:
    QString openFileName(QWidget* parent, const QString& startPath) override;
    QString saveFileName(QWidget* parent, const QString& startPath) override;
};
