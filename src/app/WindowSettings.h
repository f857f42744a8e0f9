#pragma once
// What the main window remembers between runs in the user's settings: its size and position, the
// splitter between the grid and the log pane, and the folder of the last file opened or saved.
#include <QString>

class QMainWindow;
class QSplitter;

namespace WindowSettings {

void save(const QMainWindow& window);
// False, changing nothing, when nothing was saved yet. A saved place that lies off the screens
// now attached is moved onto one, and a size larger than the screen is cut to it.
bool restore(QMainWindow& window);

// The splitter is kept each time the user moves it (its panes may be hidden when the window
// closes, and a hidden pane has no size to keep), and restored while both panes are shown.
void keepSplitter(QSplitter& splitter);

// The folder the open dialog starts in; empty before any file was opened or saved.
QString lastFolder();
// Remembers the folder of path.
void rememberFolderOf(const QString& path);

} // namespace WindowSettings
