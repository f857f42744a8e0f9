#include "NotImportedFilter.h"

#include "ImportRun.h"
#include "RecordColumns.h"

NotImportedFilter::NotImportedFilter(QAbstractItemModel& records, const RecordTable& table, QObject* parent)
    : QSortFilterProxyModel(parent), table_(table) {
    setSourceModel(&records);
    // Only a change of IMPORT STATUS can show or hide a row.
    setFilterKeyColumn(ImportStatusColumn);
}

void NotImportedFilter::setOnlyNotImported(bool on) {
    if (onlyNotImported_ == on)
        return;
    onlyNotImported_ = on;
    // One new layout: filtering row by row tells the views of each hidden run of rows on its own,
    // which takes seconds on a large file whose successes lie scattered.
    invalidate();
}

void NotImportedFilter::setRecordFilter(std::function<bool(int record)> filter) {
    recordFilter_ = std::move(filter);
    invalidate();
}

QVariant NotImportedFilter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        const QModelIndex source = mapToSource(index(section, 0));
        return source.isValid() ? QVariant(source.row() + 1) : QVariant();
    }
    return QSortFilterProxyModel::headerData(section, orientation, role);
}

bool NotImportedFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return (!onlyNotImported_ || !isImportedRecord(table_, sourceRow)) &&
           (!recordFilter_ || recordFilter_(sourceRow));
}
