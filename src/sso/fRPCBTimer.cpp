/*
 * Shows the seconds of one attempt and leads each way of ending it to a single finish. Timer2
 * wakes every second and Timer1 at the limit; both go through Timer2Timer, which derives the count
 * from the creation time instead of adding up ticks. The limit, Cancel and a closing window all
 * end in Timer1Timer, which runs the callback and then closes the dialog. Time runs from
 * construction, so any delay before the window is shown counts too.
 */
#include "fRPCBTimer.h"

#include "SystemText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSecondsToWait = 10;
constexpr std::chrono::milliseconds kSecond{1000};
} // namespace

TfrmTimer::TfrmTimer(QWidget* parent) : QDialog(parent), created_(UiClock::now()) {
    setObjectName(QStringLiteral("TfrmTimer"));
    setWindowTitle(QStringLiteral("Timer Form"));
    Label1 = new QLabel(QStringLiteral("Attempting Connection with ESSO"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont heading = Label1->font();
    heading.setPixelSize(16);
    Label1->setFont(heading);
    lblServer = new QLabel(this);
    lblServer->setObjectName(QStringLiteral("lblServer"));
    Label3 = new QLabel(QStringLiteral("Seconds:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    lblSecondsValue = new QLabel(this);
    lblSecondsValue->setObjectName(QStringLiteral("lblSecondsValue"));
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));

    auto* seconds = new QHBoxLayout;
    seconds->addStretch();
    seconds->addWidget(Label3);
    seconds->addWidget(lblSecondsValue);
    seconds->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addWidget(lblServer, 0, Qt::AlignHCenter);
    layout->addLayout(seconds);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
    setMinimumWidth(300);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // Single shot, because timer1Due starts it again itself with whatever time is left.
    Timer1.setSingleShot(true);
    Timer1.setTimerType(Qt::PreciseTimer);
    Timer1.setInterval(UiClock::wakeAfter(kSecondsToWait * kSecond));
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setTimerType(Qt::PreciseTimer);
    Timer2.setInterval(UiClock::wakeAfter(kSecond));
    connect(&Timer1, &QTimer::timeout, this, &TfrmTimer::timer1Due);
    connect(&Timer2, &QTimer::timeout, this, &TfrmTimer::Timer2Timer);
    connect(Button1, &QPushButton::clicked, this, &TfrmTimer::Button1Click);
    Timer1.start();
    Timer2.start();
}

void TfrmTimer::setServer(const std::string& apServer) {
    lblServer->setText(QStringLiteral("AP Server ") + qtText(apServer));
}

void TfrmTimer::Timer1Timer() {
    if (finished_)
        return;
    // Set before the callback runs, so a callback that closes this window comes back here and
    // returns at once instead of running twice.
    finished_ = true;
    Timer1.stop();
    Timer2.stop();
    if (onFinish_)
        onFinish_();
    // The base class's done is named explicitly: this class's override would only return to
    // Timer1Timer, find finished_ set and leave the window open.
    QDialog::done(QDialog::Accepted);
}

// The result passed in is dropped, so Esc also ends as Accepted and callers can't tell a cancel
// from the result.
void TfrmTimer::done(int) {
    Timer1Timer();
}

// To the nearest second: a tick that comes a hair early still counts its second.
int TfrmTimer::secondsPassed() const {
    // Adding half a second before the division cuts off the fraction rounds it: 996 ms gives 1496
    // / 1000 = 1, and 1400 ms gives 1900 / 1000 = 1.
    return static_cast<int>((UiClock::now() - created_ + kSecond / 2) / kSecond);
}

void TfrmTimer::Timer2Timer() {
    const int passed = std::min(secondsPassed(), kSecondsToWait);
    // The label never goes back or repeats a number, and stays blank until the first second. If 3
    // is shown and the next tick comes after 6.2 seconds, it jumps to 6.
    if (finished_ || passed <= seconds_)
        return;
    seconds_ = passed;
    lblSecondsValue->setText(QString::number(seconds_));
    if (seconds_ >= kSecondsToWait)
        Timer1Timer();
}

// Ten seconds after the window was created: the count shows all ten, then the window finishes.
// Woken early (another clock installed), Timer1 sleeps again.
void TfrmTimer::timer1Due() {
    Timer2Timer();
    if (finished_)
        return;
    // Getting here means the rounded count was still below ten, so less than 9.5 seconds had
    // passed when it was taken.
    const auto left = created_ + kSecondsToWait * kSecond - UiClock::now();
    Timer1.start(UiClock::wakeAfter(std::chrono::ceil<std::chrono::milliseconds>(left)));
}

void TfrmTimer::Button1Click() {
    Timer1Timer();
}
