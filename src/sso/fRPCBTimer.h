#pragma once
// The wait window of one single sign-on attempt: counts the seconds while the proxy is asked and
// finishes on the proxy's answer, after ten seconds, or on Cancel. The seconds are read from
// UiClock; the timers only wake the window to look.
#include "UiClock.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

class TfrmTimer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTimer(QWidget* parent = nullptr);

    void setServer(const std::string& apServer);
    // Runs once, first thing when the window finishes (the attempt abandons a busy worker here).
    void setOnFinish(std::function<void()> onFinish) { onFinish_ = std::move(onFinish); }
    int secondsCounted() const { return seconds_; }

    // Finish: stops the timers and closes the window with result OK. Later calls do nothing.
    void Timer1Timer();
    // The count catches up with the seconds passed (a tick the event loop was too busy to deliver
    // is counted with the next one); at ten the window finishes.
    void Timer2Timer();
    void Button1Click();

    QLabel* Label1;
    QLabel* lblServer;
    QLabel* Label3;
    QLabel* lblSecondsValue;
    QPushButton* Button1;
    QTimer Timer1;
    QTimer Timer2;

public slots:
    // However the window closes (Esc, the window manager), it finishes first.
    void done(int result) override;

private:
    int secondsPassed() const;
    void timer1Due();

    const UiClock::time_point created_;
    std::function<void()> onFinish_;
    int seconds_ = 0;
    bool finished_ = false;
};
