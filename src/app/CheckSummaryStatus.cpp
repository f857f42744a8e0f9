/*
 * Writes the check summary into the status bar and rewrites it on each change of the marks while
 * the bar still holds exactly the text written last.
 */
#include "CheckSummaryStatus.h"

#include "EntryMarks.h"
#include "RecordTable.h"
#include "StatusPanel.h"

CheckSummaryStatus::CheckSummaryStatus(StatusPanel& status, EntryMarks& marks, RecordTable& records,
                                       QObject* parent)
    : QObject(parent), status_(status), marks_(marks), records_(records) {
    connect(&marks_, &EntryMarks::marksChanged, this, &CheckSummaryStatus::follow);
    connect(&marks_, &EntryMarks::recordMarksChanged, this, &CheckSummaryStatus::follow);
}

QString CheckSummaryStatus::text() const {
    return checkSummaryText(marks_.recordsWithProblems(), records_.rowCount());
}

void CheckSummaryStatus::show() {
    shown_ = text();
    status_.setText(shown_);
}

void CheckSummaryStatus::follow() {
    // Without the empty test, a blank status bar would match the blank shown_ before the first
    // check.
    if (shown_.isEmpty() || status_.text() != shown_)
        return;
    show();
}
