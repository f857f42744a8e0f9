#pragma once
// What is left to fix, by reason: the reasons of the cells the last Check Entries marked and of
// the refusals in IMPORT STATUS, each with its number of records ("INSTITUTION: not in the host's
// list of institutions: 3", "Failed - Patient [PATIENT] is already waiting ...: 2"). Choosing one
// shows only the records that have it; "All records" shows them all again. Below, for a value
// that is not on the host's list, the nearest entries ("did you mean TARVIK MAIN?"): Fix All
// writes the entry into every cell holding that value, as one undo step. The lists follow every
// change of the records, but while disabled (the window disables it during a run, when the
// records must not be filtered under the run).
#include <QDockWidget>
#include <QTimer>

#include <vector>

class EditHistory;
class EntryMarks;
class NotImportedFilter;
class QListWidget;
class QPushButton;
class RecordTable;
struct ValueSuggestion;

class ReasonsPanel : public QDockWidget {
    Q_OBJECT
public:
    ReasonsPanel(RecordTable& table, EntryMarks& marks, NotImportedFilter& shown, EditHistory& history,
                 QWidget* parent = nullptr);
    ~ReasonsPanel() override;

    QListWidget* lstReasons;
    QListWidget* lstSuggestions;
    QPushButton* btnFixAll;

    // Shows only the records with the reason of the row of lstReasons (0: all records).
    void chooseReason(int row);
    // Applies the chosen suggestion; the number of cells changed.
    int fixAll();
    // Brings the lists up to date now (they follow changes after the event loop's turn).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshLater();

    RecordTable& table_;
    EntryMarks& marks_;
    NotImportedFilter& shown_;
    EditHistory& history_;
    std::vector<ValueSuggestion> suggestions_;
    QTimer refreshTimer_;
    bool stale_ = true;
};
