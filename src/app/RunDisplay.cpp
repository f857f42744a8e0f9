/*
 * Limits how often an import run redraws the window. The run's callbacks mostly store what
 * happened, and paint passes it to the widgets when a frame is due or the run ends.
 */
#include "RunDisplay.h"

#include "StatusPanel.h"

#include <QPlainTextEdit>
#include <QProgressBar>

#include <utility>

RunDisplay::RunDisplay(StatusPanel& status, QProgressBar& progress, QPlainTextEdit& log, QWidget& window,
                       std::vector<QWidget*> painted, int frameMs, Ends ends)
    : status_(status), progress_(progress), log_(log), window_(window), painted_(std::move(painted)),
      frameMs_(frameMs), ends_(std::move(ends)) {}

void RunDisplay::paint(bool always) {
    // An invalid timer counts as due, so the first record after runStarted is painted at once.
    const bool due = always || !frame_.isValid() || frame_.elapsed() >= frameMs_;
    if (!due)
        return;
    frame_.start();
    progress_.setValue(visited_);
    if (!pendingLog_.isEmpty()) {
        log_.appendPlainText(pendingLog_.join(QLatin1Char('\n')));
        pendingLog_.clear();
    }
    // visited_ still holds the count of finished records here: after three, it is 3, the index
    // from 0 of the fourth, now being sent.
    if (!always && ends_.follow)
        ends_.follow(visited_);
    if (!always && window_.isVisible())
        for (QWidget* widget : painted_)
            widget->repaint();
}

void RunDisplay::runStarted(int records) {
    frame_.invalidate();
    visited_ = 0;
    pendingLog_.clear();
    progress_.setRange(0, records);
    progress_.setValue(0);
}

void RunDisplay::recordStarted(const ImportRunCounts& counts, int records) {
    // The status text is set for every record; the rest waits for its frame.
    status_.setText(progressText(counts.processed, records));
    paint(false);
}

void RunDisplay::recordImported(const QString& logLine) {
    pendingLog_.push_back(logLine);
}

void RunDisplay::recordFinished(int visited, int, const ImportVerdict&, const ImportRunCounts&) {
    visited_ = visited;
}

void RunDisplay::brokerFailed(const EBrokerError& error) {
    // Flushes the waiting log lines first, so the callback finds the display complete.
    paint(true);
    if (ends_.brokerFailed)
        ends_.brokerFailed(error);
}

void RunDisplay::runFinished(const ImportRunResult& result) {
    paint(true);
    status_.setText(endText(result));
    if (ends_.finished)
        ends_.finished(result);
}
