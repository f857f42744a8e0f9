#pragma once
// Undo and redo of the changes made to the cells of a table: each edit is one step, and the
// changes made inside one Group (the pre-set values applied on Open) are one step together. A
// step keeps the bytes the cells had before and after, so undoing gives back exactly the bytes
// the cells held. Records keep their steps when the table is sorted. A change to IMPORT STATUS
// (the import run's verdicts) is not a step: it forgets every step before it, as do a new file
// and Close.
#include <QByteArray>
#include <QObject>

#include <vector>

class RecordTable;

class EditHistory : public QObject {
    Q_OBJECT
public:
    explicit EditHistory(RecordTable& table, QObject* parent = nullptr);

    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }
    void undo();
    void redo();
    void clear();

    // Everything changed while a Group lives is one step.
    class Group {
    public:
        explicit Group(EditHistory& history) : history_(history) { ++history_.grouping_; }
        ~Group() {
            if (--history_.grouping_ == 0)
                history_.commitPending();
        }
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

    private:
        EditHistory& history_;
    };

signals:
    void changed(); // canUndo or canRedo may differ

private:
    struct CellChange {
        int row;
        int column;
        QByteArray before;
        QByteArray after;
    };
    using Step = std::vector<CellChange>;

    void cellAboutToChange(int row, int column);
    void cellChanged(int row, int column);
    void columnAboutToChange(int column);
    void columnChanged(int column);
    void follow(const std::vector<int>& oldRows);
    // The changes recorded so far become one step.
    void commitPending();
    // Writes before (undo) or after (redo) into the cells, recording nothing.
    void apply(const Step& step, bool undoing);

    RecordTable& table_;
    std::vector<Step> steps_;
    std::size_t done_ = 0;        // steps_[0, done_) are done; the rest can be redone
    Step pending_;                // the step being recorded
    std::size_t columnStart_ = 0; // where the column being filled starts in pending_
    int grouping_ = 0;
    bool applying_ = false;
};
