/*
 * Builds the yes-or-no question about mapping an account and gives the answer as the dialog's
 * result: YES accepts, NO or Esc rejects. lblNTName starts empty, so the caller has to fill in the
 * account name before showing the dialog. The widgets are children of the dialog, so the public
 * pointers are valid only while it exists.
 */
#include "fConfirmMapping.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

TfrmConfirmMapping::TfrmConfirmMapping(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmConfirmMapping"));
    setWindowTitle(QStringLiteral("Confirm Mapping"));
    Label2 =
        new QLabel(QStringLiteral("No Enterprise Single Sign On (ESSO) mapping exists for this NT account.  "
                                  "Will create one when you log in."),
                   this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    QFont text = Label2->font();
    text.setPixelSize(16);
    Label2->setFont(text);

    lblNTName = new QLabel(this);
    lblNTName->setObjectName(QStringLiteral("lblNTName"));
    lblNTName->setAlignment(Qt::AlignCenter);
    lblNTName->setFixedHeight(44);
    QFont large = lblNTName->font();
    large.setPixelSize(27);
    lblNTName->setFont(large);
    QPalette caption = lblNTName->palette();
    // Set without a colour group, so the name keeps the active highlight colour when the window
    // loses focus.
    caption.setColor(QPalette::WindowText, palette().color(QPalette::Active, QPalette::Highlight));
    lblNTName->setPalette(caption);

    btnYES = new QPushButton(QStringLiteral("&YES"), this);
    btnYES->setObjectName(QStringLiteral("btnYES"));
    btnNO = new QPushButton(QStringLiteral("&NO"), this);
    btnNO->setObjectName(QStringLiteral("btnNO"));
    // Enter must not create a mapping by accident. With auto-default off on YES, Enter presses NO
    // even while YES has the focus.
    btnNO->setDefault(true);
    btnYES->setAutoDefault(false);
    connect(btnYES, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnNO, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYES);
    buttons->addWidget(btnNO);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(lblNTName);
    layout->addLayout(buttons);
    setFixedWidth(420);
}
