#pragma once
// Which host the broker connects to: the server lists of both settings roots, merged, offered in
// the modal "Connect To" dialog, with "New" adding an entry for the user and "Edit" and "Delete"
// mending or removing one the user added (the machine's entries stay as they are).
#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// Server entries are value names under this key, in the machine root and the user root.
constexpr char kServersRegistryKey[] = "Software\\Torvo\\Broker\\Servers";
constexpr char kDefaultServerEntry[] = "BROKERSERVER,9200";
constexpr int kConnectToHelpContext = 4;
// The entry last confirmed with OK, in the user root: selected when the dialog opens again.
constexpr char kLastServerRegistryKey[] = "Software\\Torvo\\Broker";
constexpr char kLastServerValue[] = "LastServer";

// Shows "Connect To" and returns 1 with the chosen server and port text, or 2 when the user
// cancelled, leaving both as passed. The port text is handed on unchecked.
int ChooseServer(std::string& server, std::string& port);

// The dotted address of a server name: a name of digits and dots only (the empty name
// included) is returned as it is, anything else is looked up while events go on being handled,
// giving the address, "Unknown!" or "Call in Progress".
std::string AddressOfServer(const std::string& serverName);

class TrpcConfig : public QDialog {
    Q_OBJECT
public:
    explicit TrpcConfig(QWidget* owner = nullptr);
    ~TrpcConfig() override;

    // Fills the list from both roots (writing the default entry when both are empty) and
    // selects the entry last confirmed, else the first.
    void loadServers();

    int resultCode() const { return resultCode_; }
    const std::string& chosenServer() const { return chosenServer_; }
    const std::string& chosenPort() const { return chosenPort_; }
    const std::vector<std::string>& mergedList() const { return mergedList_; }

    QComboBox* cboServer;
    QWidget* Panel1;
    QLabel* Panel4;
    QWidget* Panel3;
    QLabel* pnlPort;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* New;
    QPushButton* btnEdit;   // the selected entry, when it is the user's own
    QPushButton* btnDelete; // the same

public slots:
    void cboServerClick();
    void butOkClick();
    void butCancelClick();
    void btnHelpClick();
    void NewClick();
    void btnEditClick();
    void btnDeleteClick();

protected:
    void reject() override; // Esc is the Cancel button
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void showEntry(const std::string& entry);
    // Whether the selected entry is one the user added (not also a machine entry).
    bool selectedIsUsers() const;
    void followSelection();
    void FormClose();

    std::string previousHelpFile_;
    std::vector<std::string> mergedList_;
    std::size_t machineEntries_ = 0; // the machine's entries come first in the merged list
    int resultCode_ = 1;
    std::string chosenServer_;
    std::string chosenPort_;
    bool closed_ = false;
};
