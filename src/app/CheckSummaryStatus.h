#pragma once
// "Records with problems: n of m" in the status bar after Check Entries, kept true while the
// marks change (an edit mends or breaks a record): it follows the marks for as long as the
// status bar still shows it, and lets go once anything else is shown there.
#include <QObject>
#include <QString>

class EntryMarks;
class RecordTable;
class StatusPanel;

class CheckSummaryStatus : public QObject {
public:
    CheckSummaryStatus(StatusPanel& status, EntryMarks& marks, RecordTable& records, QObject* parent);

    // Shows the summary of the marks now.
    void show();

private:
    void follow();
    QString text() const;

    StatusPanel& status_;
    EntryMarks& marks_;
    RecordTable& records_;
    QString shown_; // the summary last shown; empty before the first check
};
