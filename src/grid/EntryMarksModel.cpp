/*
 * Lays the problems held in an EntryMarks over the record table without changing the records.
 * data() looks a problem up at each call and keeps no copy, so a signal from EntryMarks only has
 * to make the views ask again, for one row or for the whole table.
 */
#include "EntryMarksModel.h"

#include "EntryMarks.h"
#include "RecordTableModel.h"
#include "SystemLook.h"

#include <QApplication>
#include <QBrush>
#include <QStyle>

EntryMarksModel::EntryMarksModel(RecordTableModel& records, EntryMarks& marks, QObject* parent)
    : QIdentityProxyModel(parent), marks_(marks),
      sign_(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)) {
    setSourceModel(&records);
    connect(&marks_, &EntryMarks::marksChanged, this, [this] { marksChangedIn(0, rowCount() - 1); });
    connect(&marks_, &EntryMarks::recordMarksChanged, this, [this](int row) { marksChangedIn(row, row); });
}

QColor EntryMarksModel::markColor() {
    return QColor(0xFF, 0xBF, 0x47);
}

QVariant EntryMarksModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() &&
        (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::DecorationRole ||
         role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole)) {
        // The proxy is an identity, so its row and column are also those of the record and can be
        // used for the lookup unmapped.
        if (const CellProblem* problem = marks_.problemAt(index.row(), index.column())) {
            if (role == Qt::BackgroundRole)
                return QBrush(markColor());
            if (role == Qt::ForegroundRole) // the amber is fixed; the text must read on it
                return QBrush(readableOn(markColor(), QApplication::palette().color(QPalette::Text)));
            if (role == Qt::DecorationRole)
                return sign_;
            // Tooltip and accessible description are the roles left here; both give the reason.
            return problemText(*problem);
        }
    }
    return QIdentityProxyModel::data(index, role);
}

void EntryMarksModel::marksChangedIn(int firstRow, int lastRow) {
    // An empty table turns the full refresh into rows 0 to -1, which has no valid corner cells to
    // announce.
    if (firstRow > lastRow || columnCount() == 0)
        return;
    emit dataChanged(index(firstRow, 0), index(lastRow, columnCount() - 1),
                     {Qt::BackgroundRole, Qt::ForegroundRole, Qt::DecorationRole, Qt::ToolTipRole});
}
