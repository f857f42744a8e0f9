/*
 * Shows an import run at a limited rate: the run's calls only store the count, the record and the
 * log lines, and paint passes them to the widgets once frameMs_ has gone by. The status text alone
 * is set for every record.
 */
#include "RunDisplay.h"

#include "StatusPanel.h"

#include <QPlainTextEdit>
#include <QProgressBar>

#include <utility>

RunDisplay::RunDisplay(StatusPanel& status, QProgressBar& progress, QPlainTextEdit& log, int frameMs,
                       Ends ends)
    : status_(status), progress_(progress), log_(log), frameMs_(frameMs), ends_(std::move(ends)) {}

void RunDisplay::paint(bool always) {
    const bool due = always || !frame_.isValid() || frame_.elapsed() >= frameMs_;
    if (!due)
        return;
    frame_.start();
    progress_.setValue(processed_);
    if (!pendingLog_.isEmpty()) {
        log_.appendPlainText(pendingLog_.join(QLatin1Char('\n')));
        pendingLog_.clear();
    }
    // Left out at the end and on a failure, so the last forced update does not move to a record.
    if (!always && ends_.follow)
        ends_.follow(current_);
}

void RunDisplay::runStarted(int records) {
    // An invalid timer counts as due, so the first record is painted at once.
    frame_.invalidate();
    processed_ = 0;
    current_ = -1;
    pendingLog_.clear();
    progress_.setRange(0, records);
    progress_.setValue(0);
}

// The text and the bar show one count: records passed over as "success" move neither.
void RunDisplay::recordStarted(const ImportRunCounts& counts, int records, int record) {
    status_.setText(progressText(counts.processed, records));
    processed_ = counts.processed;
    current_ = record;
    paint(false);
}

void RunDisplay::recordImported(const QString& logLine) {
    pendingLog_.push_back(logLine);
}

void RunDisplay::brokerFailed(const EBrokerError& error) {
    paint(true);
    if (ends_.brokerFailed)
        ends_.brokerFailed(error);
}

void RunDisplay::runFinished(const ImportRunResult& result) {
    // Brings out the successes logged since the last frame before the listener hears of the end.
    paint(true);
    status_.setText(endText(result));
    if (ends_.finished)
        ends_.finished(result);
}
