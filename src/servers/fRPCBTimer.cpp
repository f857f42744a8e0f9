#include "fRPCBTimer.h"

#include "SystemText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kSecondsToWait = 10;
}

TfrmTimer::TfrmTimer(QWidget* parent, int secondMs) : QDialog(parent) {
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
    Timer1.setSingleShot(true);
    Timer1.setInterval(kSecondsToWait * secondMs);
    Timer2.setObjectName(QStringLiteral("Timer2"));
    Timer2.setInterval(secondMs);
    connect(&Timer1, &QTimer::timeout, this, &TfrmTimer::Timer1Timer);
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
    // Set before the callback runs, so that a callback which closes the window comes back here and
    // returns at once.
    finished_ = true;
    Timer1.stop();
    Timer2.stop();
    if (onFinish_)
        onFinish_();
    // The base class is called directly: this class's done() would only lead back here and stop at
    // finished_, leaving the window open.
    QDialog::done(QDialog::Accepted);
}

// The result passed in is dropped, so Esc closes with Accepted like the other ways out.
void TfrmTimer::done(int) {
    Timer1Timer();
}

void TfrmTimer::Timer2Timer() {
    ++seconds_;
    lblSecondsValue->setText(QString::number(seconds_));
    if (seconds_ >= kSecondsToWait)
        Timer1Timer();
}

void TfrmTimer::Button1Click() {
    Timer1Timer();
}
