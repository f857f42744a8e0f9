/*
 * Builds the error window at a fixed size and runs it modally. ShowErrorMessage makes a window on
 * its own stack, adds the text through addLine and blocks in exec until the user closes it, so
 * nothing of the window outlives the call.
 */
#include "fRPCBErrMsg.h"

#include "SystemText.h"

#include <QPlainTextEdit>
#include <QPushButton>

TfrmErrMsg::TfrmErrMsg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmErrMsg"));
    setWindowTitle(QStringLiteral("Error Encountered"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(368, 185); // 376 by 213 with the frame and caption: a small margin under OK

    mmoErrorMessage = new QPlainTextEdit(this);
    mmoErrorMessage->setObjectName(QStringLiteral("mmoErrorMessage"));
    mmoErrorMessage->setGeometry(8, 16, 345, 129);
    mmoErrorMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoErrorMessage->setReadOnly(true);
    mmoErrorMessage->setPlainText(QString()); // the one empty line

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Centred by hand: (368 - 75) / 2 gives 146 in whole pixels.
    btnOK->setGeometry(146, 152, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmErrMsg::addLine(const std::string& text) {
    // setPlainText replaces the whole text, so the old text is read back first: "" becomes "\nA",
    // and a second call makes it "\nA\nB".
    mmoErrorMessage->setPlainText(mmoErrorMessage->toPlainText() + QLatin1Char('\n') + qtText(text));
}

void ShowErrorMessage(const std::string& text) {
    TfrmErrMsg window;
    window.addLine(text);
    window.exec();
}
