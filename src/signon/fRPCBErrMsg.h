#pragma once
// The small "Error Encountered" window in which the sign-on window shows a host's refusal.
#include <QDialog>

#include <string>

class QPlainTextEdit;
class QPushButton;

class TfrmErrMsg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmErrMsg(QWidget* parent = nullptr);

    void addLine(const std::string& text); // a new line below the memo's text

    QPlainTextEdit* mmoErrorMessage; // starts with one empty line
    QPushButton* btnOK;
};

// Shows the text on the memo's second line and returns when the user closes the window.
void ShowErrorMessage(const std::string& text);
