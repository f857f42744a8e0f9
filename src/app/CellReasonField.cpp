#include "CellReasonField.h"

#include <QAbstractItemView>

CellReasonField::CellReasonField(QAbstractItemView& grid, QWidget* parent) : QLabel(parent), grid_(grid) {
    setObjectName(QStringLiteral("lblCellReason"));
    // Its text is its name: a screen reader reads the reason itself.
    setAccessibleDescription(QStringLiteral("Reason of the current cell"));
    setTextFormat(Qt::PlainText);
    // Shares the status bar with the status text; a long reason is cut, and its tooltip is whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    connect(grid.selectionModel(), &QItemSelectionModel::currentChanged, this, &CellReasonField::follow);
    QAbstractItemModel* model = grid.model();
    connect(model, &QAbstractItemModel::dataChanged, this, &CellReasonField::follow);
    connect(model, &QAbstractItemModel::modelReset, this, &CellReasonField::follow);
    connect(model, &QAbstractItemModel::layoutChanged, this, &CellReasonField::follow);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &CellReasonField::follow);
    follow();
}

void CellReasonField::follow() {
    const QString reason = grid_.currentIndex().data(Qt::AccessibleDescriptionRole).toString();
    setText(reason);
    setToolTip(reason);
    setVisible(!reason.isEmpty());
}
