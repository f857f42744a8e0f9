#pragma once
// "Add Server": two edit boxes for a new server entry. It has no logic of its own; its owner
// reads edtAddress and edtPortNumber after it closes.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmAddServer : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddServer(QWidget* owner = nullptr);

    QLabel* lblAddress;
    QLabel* lblPortNumber;
    QLineEdit* edtAddress;
    QLineEdit* edtPortNumber;
    QPushButton* bbtnOK;
    QPushButton* bbtnCancel;
};
