/*
 * Offers a fixed choice of session counts and keeps the chosen one in sessions_, which may also be
 * set from code to a count not on the list.
 */
#include "SessionsMenu.h"

#include <QAction>
#include <QActionGroup>

#include <algorithm>

namespace {

constexpr int kChoices[] = {1, 2, 4, 8, 16};

} // namespace

SessionsMenu::SessionsMenu(QWidget* parent) : QMenu(QStringLiteral("&Sessions"), parent) {
    setObjectName(QStringLiteral("Sessions1"));
    auto* group = new QActionGroup(this);
    // Lets the group have no item checked, as after setSessions(3), which matches none of the
    // choices.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const int choice : kChoices) {
        QAction* action =
            addAction(choice == 1 ? QStringLiteral("1 session") : QStringLiteral("%1 sessions").arg(choice));
        action->setObjectName(QStringLiteral("Sessions%1").arg(choice));
        action->setCheckable(true);
        action->setChecked(choice == sessions_);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, choice] { sessions_ = choice; });
    }
}

void SessionsMenu::setSessions(int sessions) {
    // Zero and negative counts become 1. setChecked does not emit triggered, so sessions_ is not
    // written again from the loop.
    sessions_ = std::max(1, sessions);
    for (QAction* action : actions())
        action->setChecked(action->objectName() == QStringLiteral("Sessions%1").arg(sessions_));
}
