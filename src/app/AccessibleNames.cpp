/*
 * Fills in missing accessible names as windows appear. AccessibleNamesScope filters the events of
 * the whole application and hands each top-level window being shown to nameControls, which maps
 * labels to their buddies and asks nameFor for the best caption of each unnamed control. The scope
 * uses qApp in its constructor and destructor, so it must live within the application's lifetime.
 */
#include "AccessibleNames.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

namespace {

// A caption without its mnemonic marks ("&Open" reads "Open", "&&" stays one "&").
QString readable(QString caption) {
    // Doubled marks are parked as \x01 first, or removing the single ones would take them too:
    // "Save && &Close" ends as "Save & Close".
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption.trimmed();
}

// The first source that applies wins: buddy label, the button's own caption, nearest titled group
// box, tooltip. A tool button with a default action stops at that action's tooltip, even an empty
// one.
QString nameFor(QWidget& control, const QHash<const QWidget*, QString>& labelled) {
    if (const auto found = labelled.constFind(&control); found != labelled.constEnd())
        return *found;
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->defaultAction())
            return readable(tool->defaultAction()->toolTip());
        if (!button->text().isEmpty())
            return readable(button->text());
    }
    for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(parent); box && !box->title().isEmpty())
            return readable(box->title());
    return readable(control.toolTip());
}

} // namespace

void nameControls(QWidget& window) {
    // Labels are gathered before any control is named, since a label may come after its buddy
    // among the children. Of two labels with one buddy, the later wins.
    QHash<const QWidget*, QString> labelled;
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->buddy())
            labelled.insert(label->buddy(), readable(label->text()));
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // Controls: what takes the focus, and buttons (a tool bar's take none).
        const bool isControl =
            control->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(control);
        // Skipping named controls also makes it harmless to run this again at every later show.
        if (!isControl || !control->accessibleName().isEmpty())
            continue;
        if (const QString name = nameFor(*control, labelled); !name.isEmpty())
            control->setAccessibleName(name);
    }
}

AccessibleNamesScope::AccessibleNamesScope() {
    qApp->installEventFilter(this);
}

AccessibleNamesScope::~AccessibleNamesScope() {
    qApp->removeEventFilter(this);
}

bool AccessibleNamesScope::eventFilter(QObject* watched, QEvent* event) {
    // Children shown on their own are passed over here; their window's pass covers them.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            nameControls(*widget);
    }
    return false;
}
