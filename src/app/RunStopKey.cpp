/*
 * Makes one action that the window and the menus share, so that enabling it once for a run reaches
 * them all.
 */
#include "RunStopKey.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

QAction* addRunStopKey(QWidget& window, const QList<QMenu*>& menus, std::function<void()> stop) {
    auto* action = new QAction(QStringLiteral("S&top Import"), &window);
    action->setObjectName(QStringLiteral("StopImport1"));
    action->setShortcut(QKeySequence(Qt::Key_Escape));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(QStringLiteral("Stop the import after the record under way (Esc)"));
    // Starts disabled; the caller enables the returned action for a run. The window owns it, the
    // menus do not.
    action->setEnabled(false);
    QObject::connect(action, &QAction::triggered, &window, std::move(stop));
    window.addAction(action);
    for (QMenu* menu : menus) {
        menu->addSeparator();
        menu->addAction(action);
    }
    return action;
}
