/*
 * Presents a RecordTable to Qt views without keeping a copy of the cells. Reads and edits go
 * straight to the table, and the table's signals come back as the model's own, so edits made
 * through a view and changes made directly on the table take the same path. The table is held by
 * reference and must outlive the model's use of it.
 */
#include "RecordTableModel.h"

#include "RecordColumns.h"
#include "RecordTable.h"

RecordTableModel::RecordTableModel(RecordTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
    // The table emits these two before and after it swaps its data, which gives the bracket Qt
    // requires around a reset.
    connect(&table_, &RecordTable::aboutToReset, this, &RecordTableModel::beginResetModel);
    connect(&table_, &RecordTable::wasReset, this, &RecordTableModel::endResetModel);
    connect(&table_, &RecordTable::cellChanged, this, [this](int row, int column) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::EditRole});
    });
    connect(&table_, &RecordTable::columnChanged, this, [this](int column) {
        // One signal spans the whole column; without records there would be no valid corner
        // indexes for it.
        if (table_.rowCount() > 0)
            emit dataChanged(index(0, column), index(table_.rowCount() - 1, column),
                             {Qt::DisplayRole, Qt::EditRole});
    });
    // Has to go out while the rows are still in the old order, so that views can save what they
    // hold as persistent indexes.
    connect(&table_, &RecordTable::aboutToReorder, this,
            [this] { emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint); });
    connect(&table_, &RecordTable::reordered, this, &RecordTableModel::applyReorder);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : table_.rowCount();
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : table_.columnCount();
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // A status longer than its column is read whole in the tooltip.
    if (role == Qt::ToolTipRole && index.column() == ImportStatusColumn) {
        const QString status = table_.text(index.row(), index.column());
        return status.isEmpty() ? QVariant() : QVariant(status);
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    return table_.text(index.row(), index.column());
}

bool RecordTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // No dataChanged here: setText emits cellChanged when the bytes differ, and the constructor's
    // connection passes it on. An unchanged text still returns true.
    table_.setText(index.row(), index.column(), value.toString());
    return true;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::InitialSortOrderRole)
        return Qt::AscendingOrder;
    if (role == Qt::DisplayRole && table_.rowCount() > 0)
        return recordColumnHeading(section);
    return {};
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// Moves only the persistent indexes that exist (the current cell, an open editor, a selection);
// the views learn the new order from the one layout change.
void RecordTableModel::applyReorder(const std::vector<int>& oldRows) {
    const QModelIndexList before = persistentIndexList();
    if (!before.isEmpty()) {
        // oldRows maps new to old, but the indexes need old to new: {2, 0, 1} becomes {1, 2, 0},
        // so an index on row 2 moves to row 0.
        const std::vector<int> newRowOf = newRowsAfterReorder(oldRows);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& old : before)
            after.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
        // Pairs the two lists by position, so after must keep the order of before.
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
