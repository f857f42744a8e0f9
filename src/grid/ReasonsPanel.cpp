/*
 * Shows the remaining reasons with their counts, filters the grid by the one chosen, and replaces
 * unknown values by a suggested entry. Changes of the marks and the table only mark the panel
 * stale and start a short timer; the refresh it leads to rebuilds both lists together. Choosing a
 * reason hands a predicate to the proxy behind the grid, which reads the current marks or refusals
 * whenever it filters. A fix writes to the table through the undo history and then refreshes at
 * once.
 */
#include "ReasonsPanel.h"

#include "CellEdits.h"
#include "EditHistory.h"
#include "EntryMarks.h"
#include "ImportRun.h"
#include "NotImportedFilter.h"
#include "ReasonCounts.h"
#include "RecordColumns.h"
#include "RecordRules.h"
#include "RecordTable.h"
#include "ValueSuggestions.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

enum ReasonKind { AllRecords, CheckProblem, Refusal };
constexpr int kRefreshMs = 250;
constexpr int kKindRole = Qt::UserRole;
constexpr int kReasonRole = Qt::UserRole + 1;
constexpr int kSuggestionRole = Qt::UserRole;
constexpr int kEntryRole = Qt::UserRole + 1;

// A reason is identified by its text, so a record matches when the problem of one of its cells
// reads exactly the same.
bool hasProblem(const EntryMarks& marks, int record, const QString& reason) {
    for (int column = 0; column < RecordColumnCount; ++column)
        if (const CellProblem* problem = marks.problemAt(record, column);
            problem && problemText(*problem) == reason)
            return true;
    return false;
}

} // namespace

ReasonsPanel::ReasonsPanel(RecordTable& table, EntryMarks& marks, NotImportedFilter& shown,
                           EditHistory& history, QWidget* parent)
    : QDockWidget(QStringLiteral("What is left to fix"), parent), table_(table), marks_(marks), shown_(shown),
      history_(history) {
    setObjectName(QStringLiteral("ReasonsPanel"));
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* body = new QWidget(this);
    lstReasons = new QListWidget(body);
    lstReasons->setObjectName(QStringLiteral("lstReasons"));
    lstReasons->setAccessibleName(QStringLiteral("Reasons left to fix"));
    lstSuggestions = new QListWidget(body);
    lstSuggestions->setObjectName(QStringLiteral("lstSuggestions"));
    lstSuggestions->setAccessibleName(QStringLiteral("Suggestions"));
    for (QListWidget* list : {lstReasons, lstSuggestions})
        list->setWordWrap(true); // a reason is read whole
    btnFixAll = new QPushButton(QStringLiteral("&Fix All"), body);
    btnFixAll->setObjectName(QStringLiteral("btnFixAll"));
    btnFixAll->setEnabled(false);
    auto* layout = new QVBoxLayout(body);
    layout->addWidget(lstReasons, 2);
    layout->addWidget(new QLabel(QStringLiteral("Not on the host's list:"), body));
    layout->addWidget(lstSuggestions, 1);
    layout->addWidget(btnFixAll);
    setWidget(body);
    setMinimumWidth(360);

    // Connected to the current row, so moving through the list with the arrow keys filters as a
    // click does.
    connect(lstReasons, &QListWidget::currentRowChanged, this, &ReasonsPanel::chooseReason);
    connect(lstSuggestions, &QListWidget::currentRowChanged, this,
            [this](int row) { btnFixAll->setEnabled(row >= 0); });
    connect(lstSuggestions, &QListWidget::itemActivated, this, [this] { fixAll(); });
    connect(btnFixAll, &QPushButton::clicked, this, [this] { fixAll(); });
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &ReasonsPanel::refresh);
    connect(&marks_, &EntryMarks::marksChanged, this, &ReasonsPanel::refreshLater);
    connect(&marks_, &EntryMarks::recordMarksChanged, this, &ReasonsPanel::refreshLater);
    connect(&table_, &RecordTable::cellChanged, this, &ReasonsPanel::refreshLater);
    connect(&table_, &RecordTable::columnChanged, this, &ReasonsPanel::refreshLater);
    connect(&table_, &RecordTable::wasReset, this, [this] {
        // A filter on a reason of the former records would otherwise go on hiding rows of the new
        // ones.
        shown_.setRecordFilter({});
        if (table_.rowCount() == 0)
            hide(); // no file
        refreshLater();
    });
    refresh();
}

ReasonsPanel::~ReasonsPanel() = default;

void ReasonsPanel::refreshLater() {
    // A hidden or disabled panel (during a run) catches up when shown or enabled again; a shown
    // one at most a few times a second, so that many edits do not recount a large file each.
    stale_ = true;
    // A running timer is not started again. Under a steady stream of edits the lists therefore
    // still refresh about every 250 ms, instead of waiting for the edits to stop.
    if (isVisible() && isEnabled() && !refreshTimer_.isActive())
        refreshTimer_.start();
}

void ReasonsPanel::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    if (stale_ && isEnabled())
        refresh();
}

void ReasonsPanel::changeEvent(QEvent* event) {
    QDockWidget::changeEvent(event);
    // Both conditions are needed: a panel enabled while hidden stays stale until showEvent picks
    // it up.
    if (event->type() == QEvent::EnabledChange && isEnabled() && isVisible() && stale_)
        refresh();
}

void ReasonsPanel::refresh() {
    stale_ = false;
    // This refresh covers whatever a pending timer was started for.
    refreshTimer_.stop();
    // Kind and text are copied out before clear() deletes the items; they find the same reason
    // again in the new list, whose counts and rows may differ.
    const QListWidgetItem* chosen = lstReasons->currentItem();
    const QString chosenReason = chosen ? chosen->data(kReasonRole).toString() : QString();
    const int chosenKind = chosen ? chosen->data(kKindRole).toInt() : AllRecords;

    // Without the blocker, clearing the list and setting its current item would call chooseReason
    // and replace the filter at every refresh.
    const QSignalBlocker quiet(lstReasons);
    lstReasons->clear();
    const auto add = [this](const QString& text, ReasonKind kind, const QString& reason) {
        auto* item = new QListWidgetItem(text, lstReasons);
        item->setData(kKindRole, kind);
        item->setData(kReasonRole, reason);
        return item;
    };
    // Stays the current item unless the reason chosen before turns up again below.
    QListWidgetItem* current = add(QStringLiteral("All records"), AllRecords, {});
    for (const ReasonCount& reason : problemCounts(marks_.problems())) {
        QListWidgetItem* item = add(reasonCountText(reason), CheckProblem, reason.reason);
        // The kind is compared as well, since a check problem and a refusal could have the same
        // text.
        if (chosenKind == CheckProblem && reason.reason == chosenReason)
            current = item;
    }
    for (const ReasonCount& reason : refusalCounts(table_)) {
        QListWidgetItem* item = add(reasonCountText(reason), Refusal, reason.reason);
        if (chosenKind == Refusal && reason.reason == chosenReason)
            current = item;
    }
    lstReasons->setCurrentItem(current);
    // With the signals blocked the filter has to be brought up to date here. With "All records"
    // chosen there is no reason whose records could have changed.
    if (chosenKind != AllRecords) {
        if (current->data(kKindRole).toInt() == AllRecords)
            shown_.setRecordFilter({}); // the reason chosen is fixed everywhere
        else
            shown_.refilter();
    }

    lstSuggestions->clear();
    // Without the host's lists there is nothing to compare values with, so no suggestions appear.
    suggestions_ = marks_.lists() ? valueSuggestions(table_, marks_.problems(), *marks_.lists())
                                  : std::vector<ValueSuggestion>();
    for (std::size_t i = 0; i < suggestions_.size(); ++i) {
        for (std::size_t entry = 0; entry < suggestions_[i].entries.size(); ++entry) {
            // Each entry gets a row of its own, worded by a copy that holds just that entry. A
            // first suggestion with two entries gives rows with the indexes (0, 0) and (0, 1),
            // which fixAll uses to find them in suggestions_.
            ValueSuggestion one = suggestions_[i];
            one.entries = {suggestions_[i].entries[entry]};
            auto* item = new QListWidgetItem(one.text(), lstSuggestions);
            item->setData(kSuggestionRole, int(i));
            item->setData(kEntryRole, int(entry));
        }
    }
    btnFixAll->setEnabled(false);
}

void ReasonsPanel::chooseReason(int row) {
    // Row -1, when nothing is current, counts as "All records".
    const QListWidgetItem* item = row >= 0 ? lstReasons->item(row) : nullptr;
    const int kind = item ? item->data(kKindRole).toInt() : AllRecords;
    const QString reason = item ? item->data(kReasonRole).toString() : QString();
    // The predicate keeps its own copy of the reason, as the list item it came from is deleted at
    // the next refresh.
    if (kind == CheckProblem)
        shown_.setRecordFilter([this, reason](int record) { return hasProblem(marks_, record, reason); });
    else if (kind == Refusal)
        shown_.setRecordFilter(
            [this, reason](int record) { return refusalReason(table_, record) == reason; });
    else
        shown_.setRecordFilter({});
}

int ReasonsPanel::fixAll() {
    const QListWidgetItem* item = lstSuggestions->currentItem();
    if (!item)
        return 0;
    // The stored indexes hold because refresh() replaces the list and suggestions_ together.
    const ValueSuggestion suggestion = suggestions_[std::size_t(item->data(kSuggestionRole).toInt())];
    const QString entry = suggestion.entries[std::size_t(item->data(kEntryRole).toInt())];
    int changed = 0;
    {
        // The group closes with this block, before the refresh, so that all replaced cells are
        // undone in one step.
        const EditHistory::Group oneStep(history_);
        // Records already imported keep their value. A suggestion with type slot 0 applies
        // whatever the record's type; with another slot, only records whose type has that slot are
        // changed.
        changed = replaceValue(table_, suggestion.column, suggestion.value, entry, [&](int record) {
            return !isImportedRecord(table_, record) &&
                   (suggestion.typeSlot == 0 ||
                    typeSlot(table_.text(record, TypeColumn)) == suggestion.typeSlot);
        });
    }
    // Refreshes now rather than after the delay, so the fixed value leaves the lists before the
    // caller gets the count.
    refresh();
    return changed;
}
