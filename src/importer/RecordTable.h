#pragma once
#include "RecordColumns.h"
#include "TableData.h"

#include <QObject>
#include <QString>

#include <vector>

// The records of the open import file: rows of text cells, record 0 being the file's first line.
// The headings are not a record. The column count never drops below six and never shrinks while
// the table lives: a file with wider lines adds columns that later files keep.
// Sorting is stable; see SortKey.h for how cells compare.
// From reordered's oldRows (oldRows[newRow] = oldRow): the new row of each old row.
inline std::vector<int> newRowsAfterReorder(const std::vector<int>& oldRows) {
    std::vector<int> newRowOf(oldRows.size());
    for (std::size_t row = 0; row < oldRows.size(); ++row)
        newRowOf[static_cast<std::size_t>(oldRows[row])] = static_cast<int>(row);
    return newRowOf;
}

class RecordTable : public QObject {
    Q_OBJECT
public:
    explicit RecordTable(QObject* parent = nullptr);

    int rowCount() const { return data_.rowCount; }
    int columnCount() const { return data_.columnCount; }
    FileEncoding encoding() const { return data_.encoding; }
    const TableData& data() const { return data_; }

    QString text(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    // Changes the cell (and the modified flag) only when the text differs from what it holds.
    void setText(int row, int column, const QString& text);
    // Writes text into the column of every record (one copy of its bytes, however many records).
    void fillColumn(int column, const QString& text);

    // Replaces all records with a file's cells; clears the modified flag and sets the sort setting
    // back to its first (the records are in file order).
    void load(TableData data);
    // No records; the column count stays. Clears the modified flag.
    void clear();

    // Edits or import statuses not yet saved.
    bool isModified() const { return modified_; }
    void setModified(bool modified);

    // Sort settings of the grid: the column and direction of the last sort (at first IMPORT STATUS
    // ascending), and whether a heading click sorts.
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    bool isSortingEnabled() const { return sortingEnabled_; }
    void setSortingEnabled(bool enabled) { sortingEnabled_ = enabled; }

    // Sorts whole records by column and makes that the current sort setting.
    void sortBy(int column, Qt::SortOrder order);
    // Sorts by the current sort setting.
    void sortByCurrent() { sortBy(sortColumn_, sortOrder_); }
    // A click on a heading: ascending, or the reverse when the column is already the sort column.
    // Does nothing (and returns false) while sorting is off or with fewer than two records.
    bool sortByHeading(int column);

signals:
    void aboutToReset();
    void wasReset();
    // Before a cell or a whole column takes new bytes: the old ones can still be read.
    void cellAboutToChange(int row, int column);
    void columnAboutToChange(int column);
    void cellChanged(int row, int column);
    void columnChanged(int column);
    void aboutToReorder();
    // oldRows[newRow] is the row the record had before.
    void reordered(const std::vector<int>& oldRows);
    // After every sortBy, whether or not records moved.
    void sortChanged();
    void modifiedChanged(bool modified);

private:
    void reorderBy(int column, Qt::SortOrder order);

    TableData data_;
    bool modified_ = false;
    int sortColumn_ = ImportStatusColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sortingEnabled_ = true;
};
