#pragma once
#include <QAbstractTableModel>

#include <vector>

class RecordTable;

// The records of a table for a view: model row r is record r. The headings are the horizontal
// header (the grid's fixed top row): shown while the table holds records, never edited, sorted
// or saved; extra columns have none. Every change to the table, made here or on the table itself,
// reaches the views.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(RecordTable& table, QObject* parent = nullptr);

    RecordTable& table() const { return table_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void applyReorder(const std::vector<int>& oldRows);

    RecordTable& table_;
};
