#pragma once
// What the main window shows of an import run: the status text, the progress bar and the log
// pane's successes. Adding each success to the log pane, moving the bar and painting after every
// call would cost more than the call itself (the pane lays out and scrolls at every addition), so
// the display follows the run once per frame, and at its end. The run calls it on the window's
// thread, which is free between its steps: menus, scrolling and input go on during the calls.
#include "ImportRun.h"

#include <QElapsedTimer>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class StatusPanel;

class RunDisplay : public ImportRunListener {
public:
    struct Ends {
        std::function<void(const EBrokerError&)> brokerFailed; // after the display is up to date
        std::function<void(const ImportRunResult&)> finished;  // after the end text is shown
        std::function<void(int record)> follow; // at each frame: the record (from 0) being sent
    };
    RunDisplay(StatusPanel& status, QProgressBar& progress, QPlainTextEdit& log, int frameMs, Ends ends);

    void runStarted(int records) override;
    void recordStarted(const ImportRunCounts& counts, int records, int record) override;
    void recordImported(const QString& logLine) override;
    void brokerFailed(const EBrokerError& error) override;
    void runFinished(const ImportRunResult& result) override;

private:
    // Brings the log pane and the progress bar up to the run and paints them when a frame is due
    // (or brings them up to date always, at the end).
    void paint(bool always);

    StatusPanel& status_;
    QProgressBar& progress_;
    QPlainTextEdit& log_;
    int frameMs_;
    Ends ends_;
    QElapsedTimer frame_;    // since the log pane was last brought up to date
    QStringList pendingLog_; // successes not yet in the log pane
    int processed_ = 0;      // the status text's count, which the bar shows too
    int current_ = -1;       // the record (from 0) being sent last
};
