/*
 * Declares a dialog whose widgets are public pointers, made in the constructor and owned through
 * Qt's parent chain, so users of the class must not delete them.
 */
#pragma once
// The about box of the Help menu.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TFrmAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TFrmAboutBox(QWidget* owner = nullptr);

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Patch;
    QLabel* BldDate;
    QLabel* DevBy;
    QLabel* Comments;
    QPushButton* OKButton;

public slots:
    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
};
