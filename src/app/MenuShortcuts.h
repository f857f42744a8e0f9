#pragma once
// The keys of the main window's menu items: the documented key (Ctrl+O, Ctrl+S, Ctrl+Y, ...),
// which the menu shows, and the platform's standard keys besides (Ctrl+Shift+Z for Redo).
#include <QKeySequence>
#include <QList>

class QWidget;

// documented, then key's other bindings on this platform.
QList<QKeySequence> standardShortcuts(QKeySequence::StandardKey key, const QKeySequence& documented);

// Gives each menu item of the window, found by name, its keys.
void assignMenuShortcuts(QWidget& window);
