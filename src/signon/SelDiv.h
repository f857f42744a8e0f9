#pragma once
// Division choice at sign-on: the "Select Division" window and the two steps that use it.
#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class TRPCBroker;

// The division reply the window shows, and the entry the user picked ("(" number ") " name);
// both kept for the life of the process.
std::vector<std::string>& DivisionLines();
const std::string& SelectedDivision();

class TSelDivForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelDivForm(QWidget* parent = nullptr); // FormCreate: fills the list from DivisionLines

    void btnOKClick(); // also the list's double-click
    void btnCancelClick();
    void btnHelpClick();

    QListWidget* DivListBox; // sorted as text; the default division selected
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
};

// Window path: queries the divisions (with the preset as parameter when there is one), lets the
// user pick one when there are any and sends it. True when there was nothing to pick or a
// division was picked, also when the host then refuses it.
bool SelectDivision(const std::string& preset, TRPCBroker& broker);
// Silent path with prompting over the lines of a division reply (queried first when empty).
// False with LogIn.ErrorText "Invalid Division" when nothing was picked.
bool ChooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker);
