#pragma once
// The keys of the main window's menu items: the platform's standard keys where Qt has them, and
// the documented key (Ctrl+O, Ctrl+S, ...) where the platform has none or another.
#include <QKeySequence>
#include <QList>

class QWidget;

// key's bindings on this platform, then documented when they do not hold it.
QList<QKeySequence> standardShortcuts(QKeySequence::StandardKey key, const QKeySequence& documented);

// Gives each menu item of the window, found by name, its keys.
void assignMenuShortcuts(QWidget& window);
