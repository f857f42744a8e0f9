/*
 * Builds a small modal form for a server's address and port, laid out in code and wired straight
 * to QDialog's accept and reject. The typed texts stay in the edit boxes after exec returns, which
 * is where the owner picks them up.
 */
#include "AddServer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The font is copied, changed and set again because a widget hands out its font read-only. The
// parent owns the label.
QLabel* boldLabel(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TfrmAddServer::TfrmAddServer(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("frmAddServer"));
    setWindowTitle(QStringLiteral("Add Server"));

    lblAddress = boldLabel(QStringLiteral("Address:"), QStringLiteral("lblAddress"), this);
    lblPortNumber = boldLabel(QStringLiteral("Port Number:"), QStringLiteral("lblPortNumber"), this);
    edtAddress = new QLineEdit(this);
    edtAddress->setObjectName(QStringLiteral("edtAddress"));
    edtPortNumber = new QLineEdit(this);
    edtPortNumber->setObjectName(QStringLiteral("edtPortNumber"));
    // The hint texts are kept with the controls, but hints are off for this dialog: no tooltips.
    edtAddress->setProperty("hint",
                            QStringLiteral("Enter Server Address, either as Server Name or IP Address"));
    edtPortNumber->setProperty("hint", QStringLiteral("Enter the Port Number to use for this server"));
    lblAddress->setBuddy(edtAddress);
    lblPortNumber->setBuddy(edtPortNumber);

    bbtnOK = new QPushButton(QStringLiteral("OK"), this);
    bbtnOK->setObjectName(QStringLiteral("bbtnOK"));
    // As the default button, OK is also what Enter presses while an edit box has the focus.
    bbtnOK->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    // Neither button looks at the fields, so the owner receives the texts exactly as typed, empty
    // ones included.
    connect(bbtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(lblAddress, 0, 0);
    fields->addWidget(edtAddress, 0, 1);
    fields->addWidget(lblPortNumber, 1, 0);
    fields->addWidget(edtPortNumber, 1, 1);
    edtAddress->setMinimumWidth(200);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbtnOK);
    buttons->addWidget(bbtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // This must come last: the size hint is only right once the layout holds all its rows.
    setFixedSize(sizeHint());
}
