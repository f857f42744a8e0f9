#pragma once
// Asks whether to map this computer's account to the host account the user signs on with next.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmConfirmMapping : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConfirmMapping(QWidget* parent = nullptr);

    QLabel* Label2;
    QLabel* lblNTName;
    QPushButton* btnYES;
    QPushButton* btnNO;
};
