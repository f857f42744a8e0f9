/*
 * Lets the user pick the server to connect to and maintain a personal list of servers.
 * ChooseServer runs it all: loadServers merges the machine's and the user's registry entries, the
 * dialog runs, and the result code decides whether the chosen server and port are handed back. An
 * entry is one "address,port" text, stored as the name of a registry value with empty data.
 * mergedList_ and the combo box hold the same entries at the same indexes, so a change to one must
 * be made to the other. Closing the dialog empties both, but the chosen texts outlive it.
 */
#include "Rpcconf1.h"

#include "AddServer.h"
#include "BrokerHelp.h"
#include "Dialogs.h"
#include "Help.h"
#include "Kqmut1.h"
#include "MFunStr.h"
#include "Registry.h"
#include "RpcNet.h"
#include "SystemText.h"
#include "TextCase.h"
#include "Trpcb.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

namespace {

// A caption on the left and a bold, sunken value panel beside it.
QLabel* addValuePanel(QWidget* panel, const QString& caption, const QString& design, const QString& name) {
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(new QLabel(caption, panel));
    auto* value = new QLabel(design, panel);
    value->setObjectName(name);
    value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    QFont font = value->font();
    font.setBold(true);
    value->setFont(font);
    layout->addWidget(value, 1);
    return value;
}

QPushButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* result = new QPushButton(text, parent);
    result->setObjectName(name);
    return result;
}

// The entry the "Add Server" window holds: its two texts exactly as typed, joined by a comma.
std::string entryOf(const TfrmAddServer& form) {
    // Piece takes this text apart again at the comma, so "alpha,9210" reads back as address
    // "alpha" and port "9210".
    return systemText(form.edtAddress->text()) + "," + systemText(form.edtPortNumber->text());
}

} // namespace

std::string AddressOfServer(const std::string& serverName) {
    // A name made only of digits and dots counts as an address already and skips the lookup. An
    // empty name passes this test too and comes back empty.
    const bool dotted = std::all_of(serverName.begin(), serverName.end(),
                                    [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (dotted)
        return serverName;
    const int context = OpenNameLookup();
    // The address starts empty, so a lookup that stores nothing in it yields an empty text.
    std::string address;
    LookupHostAddress(context, serverName, address);
    CloseNameLookup(context);
    return address;
}

TrpcConfig::TrpcConfig(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("rpcConfig"));
    setWindowTitle(QStringLiteral("Connect To"));
    // The help file is a setting of the whole application. The previous one is kept here so that
    // FormClose can put it back.
    previousHelpFile_ = Help::applicationHelpFile();
    Help::setApplicationHelpFile(BrokerHelpFile());

    cboServer = new QComboBox(this);
    cboServer->setObjectName(QStringLiteral("cboServer"));
    cboServer->setEditable(false);
    cboServer->setMaxVisibleItems(6);
    cboServer->setToolTip(QStringLiteral("Choose a Server Name"));
    cboServer->setMinimumWidth(260);
    // Qt emits activated only when the user picks an item, not on setCurrentIndex. Code that
    // changes the selection must therefore call cboServerClick or showEntry itself.
    connect(cboServer, &QComboBox::activated, this, &TrpcConfig::cboServerClick);

    btnOk = button(QStringLiteral("&OK"), QStringLiteral("btnOk"), this);
    btnOk->setDefault(true);
    btnCancel = button(QStringLiteral("&Cancel"), QStringLiteral("btnCancel"), this);
    btnHelp = button(QStringLiteral("&Help"), QStringLiteral("btnHelp"), this);
    New = button(QStringLiteral("New"), QStringLiteral("New"), this);
    btnEdit = button(QStringLiteral("&Edit"), QStringLiteral("btnEdit"), this);
    btnEdit->setToolTip(QStringLiteral("Change a server entry you added"));
    btnDelete = button(QStringLiteral("&Delete"), QStringLiteral("btnDelete"), this);
    btnDelete->setToolTip(QStringLiteral("Remove a server entry you added"));
    connect(btnOk, &QPushButton::clicked, this, &TrpcConfig::butOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TrpcConfig::butCancelClick);
    connect(btnHelp, &QPushButton::clicked, this, &TrpcConfig::btnHelpClick);
    connect(New, &QPushButton::clicked, this, &TrpcConfig::NewClick);
    connect(btnEdit, &QPushButton::clicked, this, &TrpcConfig::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TrpcConfig::btnDeleteClick);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
            &TrpcConfig::btnHelpClick);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The address and port given here are only initial texts; showEntry replaces them once
    // loadServers has chosen an entry.
    Panel4 = addValuePanel(Panel1, QStringLiteral("Address:"), QStringLiteral("255.255.255.255"),
                           QStringLiteral("Panel4"));
    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    pnlPort =
        addValuePanel(Panel3, QStringLiteral("Port:"), QStringLiteral("99999"), QStringLiteral("pnlPort"));

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnOk, btnCancel, btnHelp, New, btnEdit, btnDelete})
        buttons->addWidget(b);
    auto* strip = new QHBoxLayout;
    strip->setSpacing(2);
    strip->addWidget(Panel1, 3);
    strip->addWidget(Panel3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cboServer);
    layout->addLayout(buttons);
    layout->addLayout(strip);
    // The window keeps to the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TrpcConfig::~TrpcConfig() {
    // Covers a dialog destroyed without ever passing through done(); otherwise the application
    // would keep this dialog's help file. After done() the call does nothing.
    FormClose();
}

void TrpcConfig::loadServers() {
    RegistryValueNames(RootKey::LocalMachine, kServersRegistryKey, mergedList_);
    // Entries below this index come from the machine, those from it onwards from the user. With
    // two machine entries and one of the user's, only index 2 may be edited or deleted.
    machineEntries_ = mergedList_.size();
    std::vector<std::string> userNames;
    RegistryValueNames(RootKey::CurrentUser, kServersRegistryKey, userNames);
    for (const std::string& name : userNames) {
        const std::string folded = foldCase(name);
        // Names are compared without regard to case, so a user's entry that repeats one already
        // listed is left out and the machine's entry wins.
        const bool listed = std::any_of(mergedList_.begin(), mergedList_.end(),
                                        [&](const std::string& entry) { return foldCase(entry) == folded; });
        if (!listed)
            mergedList_.push_back(name);
    }
    // OK is the result until Cancel is chosen, which is what lets a close by the window manager
    // count as OK.
    resultCode_ = 1;
    // The list must not stay empty, because an entry is shown unconditionally below. The default
    // counts as a machine entry, so it cannot be edited or deleted here.
    if (mergedList_.empty()) {
        RegistryWriteString(RootKey::LocalMachine, kServersRegistryKey, kDefaultServerEntry, "");
        mergedList_.emplace_back(kDefaultServerEntry);
        machineEntries_ = 1;
    }
    cboServer->clear();
    for (const std::string& entry : mergedList_)
        cboServer->addItem(qtText(entry));
    const std::string last =
        RegistryReadString(RootKey::CurrentUser, kLastServerRegistryKey, kLastServerValue);
    const auto found = std::find(mergedList_.begin(), mergedList_.end(), last);
    // When the remembered entry is no longer listed, or none was remembered, the first one is
    // chosen. The match is exact, including case.
    const int chosen = found == mergedList_.end() ? 0 : int(found - mergedList_.begin());
    cboServer->setCurrentIndex(chosen);
    showEntry(mergedList_[std::size_t(chosen)]);
}

void TrpcConfig::showEntry(const std::string& entry) {
    // An entry without a comma is taken whole as the server, and its port is empty.
    chosenServer_ = Piece(entry, ",", 1);
    chosenPort_ = Piece(entry, ",", 2);
    pnlPort->setText(qtText(chosenPort_));
    // The name is resolved before the panel is filled, so each change of selection waits for the
    // lookup.
    Panel4->setText(qtText(AddressOfServer(chosenServer_)));
    btnEdit->setEnabled(selectedIsUsers());
    btnDelete->setEnabled(selectedIsUsers());
}

bool TrpcConfig::selectedIsUsers() const {
    const int index = cboServer->currentIndex();
    // The lower bound is the start of the user's part of the list. The check for a negative index
    // comes first because the cast would turn -1 into a huge number.
    return index >= 0 && std::size_t(index) >= machineEntries_ && std::size_t(index) < mergedList_.size();
}

void TrpcConfig::followSelection() {
    cboServerClick();
    btnOk->setFocus(); // Enter now connects to the entry just chosen
}

void TrpcConfig::cboServerClick() {
    const int index = cboServer->currentIndex();
    if (index >= 0 && index < static_cast<int>(mergedList_.size()))
        showEntry(mergedList_[static_cast<std::size_t>(index)]);
}

void TrpcConfig::butOkClick() {
    resultCode_ = 1;
    // The whole entry is remembered, not just the address, since loadServers looks for it among
    // complete "address,port" texts.
    RegistryWriteString(RootKey::CurrentUser, kLastServerRegistryKey, kLastServerValue,
                        systemText(cboServer->currentText()));
    // The choice has to be read before accept(), which leads through done() to FormClose, where
    // the combo box and the port panel are cleared.
    chosenServer_ = Piece(systemText(cboServer->currentText()), ",", 1);
    chosenPort_ = systemText(pnlPort->text());
    accept();
}

void TrpcConfig::butCancelClick() {
    resultCode_ = 2;
    // The base class is named explicitly because the override below calls this method; a plain
    // reject() would recurse without end.
    QDialog::reject();
}

void TrpcConfig::reject() {
    // Escape arrives here rather than at the Cancel button, and must set the same result code.
    butCancelClick();
}

void TrpcConfig::btnHelpClick() {
    Help::jumpToContext(kConnectToHelpContext);
}

void TrpcConfig::NewClick() {
    TfrmAddServer addServer(this);
    if (addServer.exec() == QDialog::Rejected)
        return;
    const std::string entry = entryOf(addServer);
    // Only the user's part of the registry is written. Appending at the end keeps the new entry
    // behind the machine's, where selectedIsUsers accepts it.
    RegistryWriteString(RootKey::CurrentUser, kServersRegistryKey, entry, "");
    mergedList_.push_back(entry);
    cboServer->addItem(qtText(entry));
    cboServer->setCurrentIndex(cboServer->count() - 1);
    followSelection();
}

void TrpcConfig::btnEditClick() {
    if (!selectedIsUsers())
        return;
    const int index = cboServer->currentIndex();
    const std::string old = mergedList_[std::size_t(index)];
    TfrmAddServer editServer(this);
    editServer.setWindowTitle(QStringLiteral("Edit Server"));
    // The stored entry is split into the two boxes that entryOf joins again after the dialog
    // closes.
    editServer.edtAddress->setText(qtText(Piece(old, ",", 1)));
    editServer.edtPortNumber->setText(qtText(Piece(old, ",", 2)));
    if (editServer.exec() == QDialog::Rejected)
        return;
    const std::string entry = entryOf(editServer);
    // The entry is the name of the registry value, so a change means deleting the old name and
    // writing the new one. An unchanged entry leaves the registry alone.
    if (entry != old) {
        Registry::current().deleteValue(RootKey::CurrentUser, kServersRegistryKey, old);
        RegistryWriteString(RootKey::CurrentUser, kServersRegistryKey, entry, "");
        mergedList_[std::size_t(index)] = entry;
        cboServer->setItemText(index, qtText(entry));
    }
    followSelection();
}

void TrpcConfig::btnDeleteClick() {
    if (!selectedIsUsers())
        return;
    const int index = cboServer->currentIndex();
    const std::string entry = mergedList_[std::size_t(index)];
    if (Dialogs::current().showMessage("Remove the server \"" + entry + "\" from your list?", "Connect To",
                                       Dialogs::Buttons::YesNo,
                                       Dialogs::Icon::Question) != Dialogs::Answer::Yes)
        return;
    Registry::current().deleteValue(RootKey::CurrentUser, kServersRegistryKey, entry);
    if (mergedList_.size() == 1) {
        loadServers(); // the last entry went: the default comes in its place
        return;
    }
    // Erasing a user's entry lies behind the machine's part, so machineEntries_ remains correct.
    mergedList_.erase(mergedList_.begin() + index);
    cboServer->removeItem(index);
    // The entry that moves up into the gap is selected, or the new last one: deleting index 3 of
    // four entries leaves three, and min(3, 2) selects index 2.
    cboServer->setCurrentIndex(std::min(index, cboServer->count() - 1));
    cboServerClick();
}

void TrpcConfig::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: the result code stays as it is, so it counts as OK.
    event->accept();
    done(QDialog::Accepted);
}

void TrpcConfig::showEvent(QShowEvent* event) {
    // The window's own half size is taken off the centre of the usable screen area: a centre of
    // (959, 519) and a 400 by 200 window give the position (760, 420).
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TrpcConfig::done(int result) {
    // OK, Cancel and closeEvent all end here, so the clean-up has this one place.
    QDialog::done(result);
    FormClose();
}

void TrpcConfig::FormClose() {
    // Both done() and the destructor call this, and the help file must be restored only once. The
    // flag is never reset, so one dialog object serves for one showing.
    if (closed_)
        return;
    closed_ = true;
    cboServer->clear();
    pnlPort->clear();
    mergedList_.clear();
    Help::setApplicationHelpFile(previousHelpFile_);
}

int ChooseServer(std::string& server, std::string& port) {
    TrpcConfig dialog;
    const int context = OpenNameLookup();
    // The list has to be loaded before exec(): this fills the combo box and sets the initial
    // choice and result code.
    dialog.loadServers();
    dialog.exec();
    const int result = dialog.resultCode();
    // On Cancel the result is 2 and the caller's server and port stay as they were. Reading the
    // choice after exec() works because FormClose does not clear it.
    if (result == 1) {
        server = dialog.chosenServer();
        port = dialog.chosenPort();
    }
    CloseNameLookup(context);
    return result;
}
