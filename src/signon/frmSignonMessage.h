#pragma once
// "Signon Message": shows a host's text to a user who has just signed on.
#include <QDialog>

class QPushButton;
class TKQMRichEdit;

class TfrmSignonMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSignonMsg(QWidget* parent = nullptr);

    TKQMRichEdit* mmoMsg; // read-only, links detected, starts empty
    QWidget* Panel2;      // bottom strip; its layout keeps the button centred
    QPushButton* BitBtn1; // "&Close", the default button
};
