#pragma once
// What the main window remembers between runs in the user's settings: its size and position, the
// splitter between the grid and the log pane, and the folder of the last file opened or saved.
#include <QString>

class QMainWindow;
class QSplitter;

namespace WindowSettings {

void save(const QMainWindow& window, const QSplitter& splitter);
// False, changing nothing, when nothing was saved yet. A saved place that lies off the screens
// now attached is moved onto one, and a size larger than the screen is cut to it.
bool restore(QMainWindow& window, QSplitter& splitter);

// The folder the open dialog starts in; empty before any file was opened or saved.
QString lastFolder();
// Remembers the folder of path.
void rememberFolderOf(const QString& path);

} // namespace WindowSettings
