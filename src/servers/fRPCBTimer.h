#pragma once
// The wait window of one single sign-on attempt: counts the seconds while the proxy is asked and
// finishes on the proxy's answer, after ten seconds, or on Cancel.
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

class TfrmTimer : public QDialog {
    Q_OBJECT
public:
    // secondMs is the length of one counted second (1000; tests shorten it).
    explicit TfrmTimer(QWidget* parent = nullptr, int secondMs = 1000);

    void setServer(const std::string& apServer);
    // Runs once, first thing when the window finishes (the attempt abandons a busy worker here).
    void setOnFinish(std::function<void()> onFinish) { onFinish_ = std::move(onFinish); }
    int secondsCounted() const { return seconds_; }

    // Finish: stops the timers and closes the window with result OK. Later calls do nothing.
    void Timer1Timer();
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
    std::function<void()> onFinish_;
    int seconds_ = 0;
    bool finished_ = false;
};
