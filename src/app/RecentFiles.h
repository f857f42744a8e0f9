#pragma once
// The last five import files opened, newest first, kept in the user's settings, and the File
// menu's "Recent Files" list of them.
#include <QMenu>
#include <QStringList>

class RecentFiles {
public:
    static constexpr int Capacity = 5;

    // From the user's settings (Registry::current()).
    static QStringList paths();
    // Puts path first (absolute; once only), keeps five, and writes the list back.
    static void add(const QString& path);
};

// Built anew each time it opens, so that it shows what another window or run stored since.
class RecentFilesMenu : public QMenu {
    Q_OBJECT
public:
    explicit RecentFilesMenu(QWidget* parent = nullptr);

signals:
    void openRequested(const QString& path);

private:
    void fill();
};
