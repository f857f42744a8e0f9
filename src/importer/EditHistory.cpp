/*
 * Keeps undo and redo steps for a record table by listening to its signals. An about-to-change
 * signal stores the old bytes in pending_, the matching changed signal adds the new ones, and
 * commitPending turns them into one step unless grouping_ holds them back. Steps before done_ are
 * applied; those from done_ on can be redone. A change of import status or a table reset discards
 * the history.
 */
#include "EditHistory.h"

#include "RecordColumns.h"
#include "RecordTable.h"

EditHistory::EditHistory(RecordTable& table, QObject* parent) : QObject(parent), table_(table) {
    connect(&table_, &RecordTable::cellAboutToChange, this, &EditHistory::cellAboutToChange);
    connect(&table_, &RecordTable::cellChanged, this, &EditHistory::cellChanged);
    connect(&table_, &RecordTable::columnAboutToChange, this, &EditHistory::columnAboutToChange);
    connect(&table_, &RecordTable::columnChanged, this, &EditHistory::columnChanged);
    connect(&table_, &RecordTable::reordered, this, &EditHistory::follow);
    connect(&table_, &RecordTable::wasReset, this, &EditHistory::clear);
}

void EditHistory::clear() {
    const bool had = !steps_.empty();
    steps_.clear();
    pending_.clear();
    done_ = 0;
    if (had)
        emit changed();
}

// The old bytes must be copied now, as they are gone by the time cellChanged runs.
void EditHistory::cellAboutToChange(int row, int column) {
    if (applying_ || column == ImportStatusColumn)
        return;
    pending_.push_back({row, column, table_.bytes(row, column), {}});
}

void EditHistory::cellChanged(int row, int column) {
    if (applying_)
        return;
    if (column == ImportStatusColumn) {
        clear();
        return;
    }
    // Completes the entry that cellAboutToChange pushed last, so the two signals must come in
    // pairs.
    pending_.back().after = table_.bytes(row, column);
    if (grouping_ == 0)
        commitPending();
}

void EditHistory::columnAboutToChange(int column) {
    if (applying_ || column == ImportStatusColumn)
        return;
    // A group may already have earlier changes pending; this marks where the column's own entries
    // begin.
    columnStart_ = pending_.size();
    for (int row = 0; row < table_.rowCount(); ++row)
        pending_.push_back({row, column, table_.bytes(row, column), {}});
}

void EditHistory::columnChanged(int column) {
    if (applying_)
        return;
    if (column == ImportStatusColumn) {
        clear();
        return;
    }
    // Every record got the same bytes.
    const QByteArray after = table_.rowCount() > 0 ? table_.bytes(0, column) : QByteArray();
    for (std::size_t i = columnStart_; i < pending_.size(); ++i)
        pending_[i].after = after;
    if (grouping_ == 0)
        commitPending();
}

void EditHistory::commitPending() {
    if (pending_.empty())
        return;
    // With five steps and done_ at 3, the last two go and the new step becomes the fourth.
    steps_.resize(done_); // a new step drops what could be redone
    steps_.push_back(std::move(pending_));
    pending_.clear();
    done_ = steps_.size();
    emit changed();
}

void EditHistory::undo() {
    if (!canUndo())
        return;
    --done_;
    apply(steps_[done_], true);
    emit changed();
}

void EditHistory::redo() {
    if (!canRedo())
        return;
    apply(steps_[done_], false);
    ++done_;
    emit changed();
}

// Undoing runs backwards because a step may hold the same cell twice: after A to B to C, it writes
// B, then A. While applying_ is set, the table's signals from these writes are not recorded as new
// edits.
void EditHistory::apply(const Step& step, bool undoing) {
    applying_ = true;
    const auto write = [&](const CellChange& change) {
        table_.setText(change.row, change.column,
                       decodeText(undoing ? change.before : change.after, table_.encoding()));
    };
    if (undoing)
        for (auto change = step.rbegin(); change != step.rend(); ++change)
            write(*change);
    else
        for (const CellChange& change : step)
            write(change);
    applying_ = false;
}

// Changes name their cells by row number, so redoable steps are renumbered along with the undoable
// ones.
void EditHistory::follow(const std::vector<int>& oldRows) {
    const std::vector<int> newRowOf = newRowsAfterReorder(oldRows);
    for (Step& step : steps_)
        for (CellChange& change : step)
            change.row = newRowOf[std::size_t(change.row)];
}
