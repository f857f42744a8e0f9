#pragma once
// The outcome of the last entry check on a table, kept up to date while the records change: an
// edit checks its record again with the lists of that check, a sort carries the marks with their
// records, and a new or closed file drops them.
#include "EntryCheck.h"

#include <QObject>

#include <optional>
#include <vector>

class EntryMarks : public QObject {
    Q_OBJECT
public:
    explicit EntryMarks(RecordTable& table, QObject* parent = nullptr);

    // Checks every record with these lists and keeps them for the checks after edits.
    void check(HostLists lists);
    bool isChecked() const { return lists_.has_value(); }
    // The lists of the last check; nullptr before one.
    const HostLists* lists() const { return lists_ ? &*lists_ : nullptr; }

    // The problem of a cell, or nullptr when it has none.
    const CellProblem* problemAt(int record, int column) const;
    const std::vector<CellProblem>& problems() const { return problems_; }
    int recordsWithProblems() const { return ::recordsWithProblems(problems_); }

signals:
    // Marks of any record may have changed.
    void marksChanged();
    void recordMarksChanged(int record);

private:
    void drop();
    void recheck(int record);
    void follow(const std::vector<int>& oldRows);

    RecordTable& table_;
    std::optional<HostLists> lists_;
    std::vector<CellProblem> problems_; // in record and column order
};
