#pragma once
// The records as the grid shows them: all of them, or with "Show only records not imported" only
// those whose IMPORT STATUS is not "success". The vertical header numbers each shown row by its
// place in the table, so that hiding rows renumbers none. Edits pass through to the records.
#include <QSortFilterProxyModel>

#include <functional>

class RecordTable;

class NotImportedFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    NotImportedFilter(QAbstractItemModel& records, const RecordTable& table, QObject* parent = nullptr);

    bool onlyNotImported() const { return onlyNotImported_; }
    void setOnlyNotImported(bool on);
    // Shows besides only the records the filter passes (a reason chosen in the reasons panel);
    // none shows all. refilter() after the records it passes changed.
    void setRecordFilter(std::function<bool(int record)> filter);
    void refilter() { invalidateFilter(); }

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const RecordTable& table_;
    bool onlyNotImported_ = false;
    std::function<bool(int record)> recordFilter_;
};
