/*
 * Gives the main window's menu actions their keys from one table, the documented key first and the
 * platform's other bindings after it.
 */
#include "MenuShortcuts.h"

#include <QAction>
#include <QWidget>

namespace {

struct MenuKey {
    const char* action;
    QKeySequence::StandardKey standard; // UnknownKey: the platform has none for it
    QKeyCombination documented;
};

// The first column must match the action's object name, by which findChild looks it up; a name the
// window lacks is skipped.
const MenuKey kMenuKeys[] = {
    {"Open1", QKeySequence::Open, Qt::CTRL | Qt::Key_O},
    {"Save1", QKeySequence::Save, Qt::CTRL | Qt::Key_S},
    {"Close1", QKeySequence::Close, Qt::CTRL | Qt::Key_W},
    {"Exit1", QKeySequence::Quit, Qt::CTRL | Qt::Key_Q},
    {"Print2", QKeySequence::Print, Qt::CTRL | Qt::Key_P},
    {"ImporttoTarvik1", QKeySequence::UnknownKey, Qt::CTRL | Qt::Key_I},
    {"ProgramHelp1", QKeySequence::HelpContents, QKeyCombination(Qt::Key_F1)},
    {"Undo1", QKeySequence::Undo, Qt::CTRL | Qt::Key_Z},
    {"Redo1", QKeySequence::Redo, Qt::CTRL | Qt::Key_Y},
    {"Find1", QKeySequence::Find, Qt::CTRL | Qt::Key_F},
};

} // namespace

// Removing documented before putting it in front avoids listing it twice: Ctrl+Shift+Z and Ctrl+Y
// with Ctrl+Y documented become Ctrl+Y, Ctrl+Shift+Z. A key without platform bindings yields the
// documented one alone.
QList<QKeySequence> standardShortcuts(QKeySequence::StandardKey key, const QKeySequence& documented) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    keys.removeAll(documented);
    keys.prepend(documented); // the menu shows the first key: the one the guide names
    return keys;
}

void assignMenuShortcuts(QWidget& window) {
    for (const MenuKey& key : kMenuKeys)
        if (auto* action = window.findChild<QAction*>(QLatin1String(key.action)))
            action->setShortcuts(standardShortcuts(key.standard, QKeySequence(key.documented)));
}
