/*
 * Builds a small modal-style dialog of fixed size in its constructor: a sunken panel with icon,
 * product lines and usage note, and an OK button below it. The widgets are Qt children of the
 * dialog or its panel and are freed with it. OK accepts the dialog, and showEvent centres it on
 * its screen at each showing.
 */
#include "UnitAboutBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#ifndef TARVIK_VERSION
#error "TARVIK_VERSION comes from the project's version in CMake"
#endif

namespace {

// The object name lets the label be found by name later; the parent owns it, so the caller never
// deletes it.
QLabel* label(const QString& text, const QString& name, QWidget* parent) {
    auto* result = new QLabel(text, parent);
    result->setObjectName(name);
    return result;
}

} // namespace

TFrmAboutBox::TFrmAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmAboutBox"));
    setWindowTitle(QStringLiteral("About Tarvik Import Utility"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgramIcon = label({}, QStringLiteral("ProgramIcon"), Panel1);
    ProgramIcon->setFixedSize(32, 32);
    ProductName = label(QStringLiteral("Tarvik Import Utility"), QStringLiteral("ProductName"), Panel1);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = label(QStringLiteral("Version 1.0 .3.4"), QStringLiteral("Version"), Panel1);
    // The macro is joined to the literal before it, so it has to be defined as a quoted string. Of
    // the three lines about the build, this is the one that follows the project's version.
    Patch = label(QStringLiteral("Patch " TARVIK_VERSION), QStringLiteral("Patch"), Panel1);
    BldDate = label(QStringLiteral("Build Date 10.28.2002"), QStringLiteral("BldDate"), Panel1);
    DevBy = label(QStringLiteral("Developed by the Tarvik project"), QStringLiteral("DevBy"), Panel1);
    Comments = label(QStringLiteral("This tool sends wait-list entries to the hospital host you sign on to. "
                                    "Use it only as your clinic's rules allow; the entries are "
                                    "confidential patient information."),
                     QStringLiteral("Comments"), Panel1);
    Comments->setWordWrap(true);

    auto* heading = new QHBoxLayout;
    heading->addWidget(ProgramIcon, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    for (QLabel* line : {ProductName, Version, Patch, BldDate})
        names->addWidget(line);
    heading->addLayout(names, 1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addLayout(heading);
    panelLayout->addWidget(DevBy);
    // The stretch of 1 gives the note the panel's spare height, which its wrapped text needs.
    panelLayout->addWidget(Comments, 1);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // Enter presses the default button.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TFrmAboutBox::OKButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(Panel1, 1);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    setFixedSize(298, 213);
}

void TFrmAboutBox::OKButtonClick() {
    accept();
}

void TFrmAboutBox::showEvent(QShowEvent* event) {
    // The position is the screen's centre less half the dialog: with a free area of 1920 by 1040
    // at 0, 0 that is 959 - 148 = 811 and 519 - 106 = 413.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}
