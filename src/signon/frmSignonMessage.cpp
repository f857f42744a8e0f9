/*
 * Lays out the sign-on message window: a sunken panel holding the text pane, above a strip with
 * the Close button. The constructor leaves the pane empty; the text is put in through mmoMsg,
 * where link detection is already on, so addresses become links as the text arrives.
 */
#include "frmSignonMessage.h"

#include "KQMRich20.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TfrmSignonMsg::TfrmSignonMsg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmSignonMsg"));
    setWindowTitle(QStringLiteral("Signon Message"));
    resize(622, 407);

    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont panelFont(QStringLiteral("Courier New"), 8);
    // The pane is a child of the panel and takes its font from it. Where Courier New is not
    // installed, the hint makes Qt look for another fixed-pitch font.
    panelFont.setStyleHint(QFont::TypeWriter);
    panelFont.setBold(true);
    panel->setFont(panelFont);
    mmoMsg = new TKQMRichEdit(panel);
    mmoMsg->setObjectName(QStringLiteral("mmoMsg"));
    mmoMsg->setURLDetect(true);
    mmoMsg->setHideScrollBars(false);
    mmoMsg->setReadOnly(true);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(3, 3, 3, 3);
    panelLayout->addWidget(mmoMsg);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    BitBtn1 = new QPushButton(QStringLiteral("&Close"), Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMinimumSize(75, 25);
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    auto* strip = new QHBoxLayout(Panel2);
    strip->addStretch(1);
    strip->addWidget(BitBtn1);
    strip->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the panel all the height gained by resizing.
    layout->addWidget(panel, 1);
    layout->addWidget(Panel2);
}
