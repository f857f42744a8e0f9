#pragma once
// Esc stops the import run under way, as the Stop button does: an item "Stop Import" with the key
// Esc, on the window (so that the key works while the menus are disabled for the run) and in the
// menus given, which say so. Enabled only while a run is in progress.
#include <QList>

#include <functional>

class QAction;
class QMenu;
class QWidget;

QAction* addRunStopKey(QWidget& window, const QList<QMenu*>& menus, std::function<void()> stop);
