/*
 * Holds the problems of the last check, sorted by record and column, and adjusts them as the table
 * signals changes. An edited cell replaces its record's problems, a changed column checks
 * everything again, a sort renumbers them and a reset forgets them with the lists. Each path keeps
 * the sort order, on which problemAt's binary search depends.
 */
#include "EntryMarks.h"

#include "RecordTable.h"

#include <algorithm>

namespace {

// Leaves the reason out, so a key with an empty reason finds the problem of its cell.
bool before(const CellProblem& a, const CellProblem& b) {
    return a.record != b.record ? a.record < b.record : a.column < b.column;
}

} // namespace

EntryMarks::EntryMarks(RecordTable& table, QObject* parent) : QObject(parent), table_(table) {
    connect(&table_, &RecordTable::wasReset, this, &EntryMarks::drop);
    connect(&table_, &RecordTable::cellChanged, this, [this](int row, int) { recheck(row); });
    connect(&table_, &RecordTable::columnChanged, this, [this](int) {
        // The lists move through check's parameter back into lists_, so they are not copied.
        if (lists_)
            check(std::move(*lists_));
    });
    connect(&table_, &RecordTable::reordered, this, &EntryMarks::follow);
}

void EntryMarks::check(HostLists lists) {
    lists_ = std::move(lists);
    problems_ = checkEntries(table_, *lists_);
    emit marksChanged();
}

// The pointer goes into problems_ and is good only until the next check, edit, sort or reset.
const CellProblem* EntryMarks::problemAt(int record, int column) const {
    const CellProblem key{record, column, {}};
    const auto at = std::lower_bound(problems_.begin(), problems_.end(), key, before);
    return at != problems_.end() && at->record == record && at->column == column ? &*at : nullptr;
}

void EntryMarks::drop() {
    lists_.reset();
    if (problems_.empty())
        return;
    problems_.clear();
    emit marksChanged();
}

void EntryMarks::recheck(int record) {
    if (!lists_)
        return;
    // Column 0 sorts before the record's other columns, so this is its first problem, or the place
    // where one would go.
    const auto first =
        std::lower_bound(problems_.begin(), problems_.end(), CellProblem{record, 0, {}}, before);
    const auto last =
        std::find_if(first, problems_.end(), [&](const CellProblem& p) { return p.record != record; });
    // erase returns the gap left behind; inserting there keeps the whole list sorted without
    // another sort.
    const auto at = problems_.erase(first, last);
    const std::vector<CellProblem> found = checkEntry(table_, record, *lists_);
    problems_.insert(at, found.begin(), found.end());
    emit recordMarksChanged(record);
}

void EntryMarks::follow(const std::vector<int>& oldRows) {
    if (problems_.empty())
        return;
    const std::vector<int> newRowOf = newRowsAfterReorder(oldRows);
    // newRowOf is indexed by the old row: if newRowOf[5] is 0, a problem of record 5 moves to
    // record 0.
    for (CellProblem& problem : problems_)
        problem.record = newRowOf[std::size_t(problem.record)];
    std::stable_sort(problems_.begin(), problems_.end(), before);
    emit marksChanged();
}
