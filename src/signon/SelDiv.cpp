#include "SelDiv.h"

#include "BrokerHelp.h"
#include "Dialogs.h"
#include "Divisions.h"
#include "MFunStr.h"
#include "SystemText.h"
#include "Trpcb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

std::string& selectedDivision() {
    static std::string selected;
    return selected;
}

// Shows the window over DivisionLines; SelectedDivision holds the pick afterwards (or nothing).
void PickDivision() {
    TSelDivForm form;
    RestoreApplication();
    form.raise();
    form.activateWindow();
    // The result of exec is not needed: the constructor emptied the pick and only btnOKClick fills
    // it, so a cancelled window leaves it empty.
    form.exec();
}

// The number between the first "(" and the next ")" of the picked entry, sent to the host;
// the user's division when the host accepts it.
void SendPickedDivision(TRPCBroker& broker) {
    // For "(500) ALBANY (NY)" the inner Piece gives "500) ALBANY " and the outer one "500", so
    // brackets in the name do no harm.
    const std::string number = Piece(Piece(selectedDivision(), "(", 2), ")", 1);
    if (SetDivision(number, broker))
        broker.User().Division = number;
}

} // namespace

std::vector<std::string>& DivisionLines() {
    static std::vector<std::string> lines;
    return lines;
}

const std::string& SelectedDivision() {
    return selectedDivision();
}

TSelDivForm::TSelDivForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TSelDivForm"));
    setWindowTitle(QStringLiteral("Select Division"));
    resize(445, 201);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    auto* heading = new QLabel(QStringLiteral("Must Select Division To Continue Signon!"), this);
    DivListBox = new QListWidget(this);
    DivListBox->setObjectName(QStringLiteral("DivListBox"));
    DivListBox->setSortingEnabled(true);
    DivListBox->setAccessibleName(QStringLiteral("Division"));
    heading->setBuddy(DivListBox);
    btnOK = new QPushButton(QStringLiteral("&OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(DivListBox, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TSelDivForm::btnOKClick);
    connect(DivListBox, &QListWidget::itemDoubleClicked, this, &TSelDivForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TSelDivForm::btnCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TSelDivForm::btnHelpClick);
    OnHelpKey(*this, [this] { btnHelp->click(); });

    // FormCreate
    selectedDivision().clear();
    QString defaultEntry;
    const std::vector<std::string>& lines = DivisionLines();
    for (int i = 1; i <= DivisionCount() && i < static_cast<int>(lines.size()); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i)];
        const QString entry = qtText("(" + Piece(line, "^", 3) + ") " + Piece(line, "^", 2));
        DivListBox->addItem(entry);
        if (Piece(line, "^", 4) == "1")
            defaultEntry = entry;
    }
    if (!defaultEntry.isEmpty()) {
        const auto found = DivListBox->findItems(defaultEntry, Qt::MatchExactly);
        DivListBox->setCurrentItem(found.front());
    }
}

void TSelDivForm::btnOKClick() {
    const QListWidgetItem* item = DivListBox->currentItem();
    // An item can be current without being selected, so both are checked. Returning here keeps the
    // window open and the pick empty.
    if (!item || !item->isSelected()) {
        Dialogs::current().showMessage("A Division was not selected!", "Select Division", Dialogs::Buttons::Ok,
                                       Dialogs::Icon::Warning);
        return;
    }
    selectedDivision() = systemText(item->text());
    accept();
}

void TSelDivForm::btnCancelClick() {
    reject();
}

void TSelDivForm::btnHelpClick() {
    Dialogs::current().showMessage(
        "Select a division from the list and click OK.  A division must be selected in order to continue "
        "with your signon.  To abort process click on Cancel but signon will NOT be completed.");
}

bool SelectDivision(const std::string& preset, TRPCBroker& broker) {
    if (!preset.empty()) {
        broker.Param()[0].ParamType = ptLiteral;
        broker.Param()[0].Value = preset;
    }
    const int count = GetDivisions(broker);
    if (count == 0)
        return true;
    if (count > 0) {
        DivisionLines() = broker.Results();
        PickDivision();
    }
    if (selectedDivision().empty())
        return false;
    SendPickedDivision(broker);
    return true;
}

bool ChooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker) {
    if (divisionList.empty()) {
        GetDivisions(broker);
        divisionList = broker.Results();
    }
    // The decision rests on DivisionCount, not on the size of divisionList, so a list passed in
    // already filled must belong to the same reply as that count.
    if (DivisionCount() == 0)
        return true;
    if (DivisionCount() > 0) {
        DivisionLines() = divisionList;
        PickDivision();
    }
    if (selectedDivision().empty()) {
        broker.LogIn().ErrorText = "Invalid Division";
        return false;
    }
    SendPickedDivision(broker);
    return true;
}
