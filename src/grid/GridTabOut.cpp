/*
 * Lets the Tab key move the focus out of the records grid. The event filter sees each key press
 * before the grid does: it takes the key when it finds a control to go to, and otherwise returns
 * false, which leaves the key to the grid.
 */
#include "GridTabOut.h"

#include "RecordsGrid.h"

#include <QKeyEvent>

GridTabOut::GridTabOut(RecordsGrid& grid) : QObject(&grid), grid_(grid) {
    grid.installEventFilter(this);
}

bool GridTabOut::eventFilter(QObject*, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    // Shift+Tab may arrive as Backtab or as Tab with Shift; both go backwards.
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    if (!(key->modifiers() & Qt::ControlModifier) && !atEdge(forward))
        return false;
    QWidget* next = neighbour(forward);
    if (!next)
        return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool GridTabOut::atEdge(bool forward) const {
    const QAbstractItemModel* model = grid_.model();
    const QModelIndex current = grid_.currentIndex();
    // Without a current cell there is nothing to step through, so Tab leaves at once.
    if (!model || !current.isValid())
        return true;
    const int step = forward ? 1 : -1;
    const int lastRow = forward ? model->rowCount() - 1 : 0;
    if (current.row() != lastRow)
        return false;
    for (int column = current.column() + step; column >= 0 && column < model->columnCount(); column += step)
        if (grid_.canEnter(model->index(current.row(), column)))
            return false;
    return true;
}

QWidget* GridTabOut::neighbour(bool forward) const {
    QWidget* window = grid_.window();
    // The focus chain is a ring: coming back to the grid means no other control qualifies.
    for (QWidget* widget = forward ? grid_.nextInFocusChain() : grid_.previousInFocusChain();
         widget != &grid_; widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain()) {
        if (grid_.isAncestorOf(widget) || widget->window() != window || !widget->isVisibleTo(window) ||
            !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        return widget;
    }
    return nullptr;
}
