#pragma once
// The "TORVO Sign-on" window of the window path, its set-up step, and the sign-on state it
// shares with the single sign-on: the signing broker, the single sign-on's failure texts and
// the account-mapping token.
#include "BrokerHelp.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class CodeEdit;
class QCheckBox;
class QLabel;
class QPushButton;
class TKQMRichEdit;
class TRPCBroker;
class TSignonConfiguration;

constexpr int kSignonHelpContext = 1; // the help key in the sign-on window

class TfrmSignon : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSignon(QWidget* parent = nullptr); // FormCreate
    ~TfrmSignon() override;

    // The broker every call of the window goes through: the one stored by the sign-on step, or
    // the window's own RpcbiBroker when none was stored.
    void setBroker(TRPCBroker* broker) { broker_ = broker; }
    TRPCBroker& broker();

    void btnOkClick();
    void btnCancelClick();
    bool DoVerifyChange();          // the verify-code change, the typed verify code as the known old one
    void SysCommand(int commandId); // 1: the "Sign-on Properties" dialog
    // Size, place, intro background and font from confirmed settings.
    void ApplySettings(const TSignonConfiguration& settings);

    int Tag = 0; // 1 when the user is signed on

    TKQMRichEdit* introText;
    CodeEdit* accessCode;
    CodeEdit* verifyCode;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QCheckBox* cbxChangeVerifyCode;
    QLabel* lblServer;
    QLabel* lblVolume;
    QLabel* lblUCI;
    QLabel* lblPort;

public slots:
    void done(int result) override; // FormClose

protected:
    void showEvent(QShowEvent* event) override; // FormShow
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyIntroLook(const TSignonConfiguration& settings);
    void showPostSignOnMessage(const std::vector<std::string>& reply);
    void closeWindow();

    TRPCBroker* broker_ = nullptr;
    std::unique_ptr<TRPCBroker> RpcbiBroker;
    bool shown_ = false;
    bool closed_ = false;
    std::optional<BrokerHelpFileScope> helpFile_; // from the first showing to the close
};

// The host's sign-on set-up could not be fetched; the sign-on ends as not completed.
class ESignonSetupFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The set-up step of the window path: "ZNS SIGNON SETUP" through the window's broker, the
// server labels filled from lines 0 to 3. True when the window must be shown, false when the
// host already counts the user as signed on (line 5 "1") or the single sign-on signed the user
// on (line 5 "-1"). Throws ESignonSetupFailed when the call fails or the reply lacks a label line.
bool PrepareSignon(TfrmSignon& frmSignon);

// The sign-on state shared with the single sign-on, valid while a sign-on window exists.
TRPCBroker& SigningBroker();            // std::logic_error when there is no sign-on window
std::vector<std::string>& EssoErrors(); // emptied when a sign-on window is created and closed
std::string& MappingToken();            // kept for the life of the process

// The single sign-on of set-up line 5 "-1", with the set-up reply in SigningBroker's Results:
// true when the user is not signed on and the sign-on window must be shown. The default tries
// no proxy and returns true. An empty function restores the default.
using SingleSignOnRunner = std::function<bool()>;
void InstallRunSingleSignOn(SingleSignOnRunner runner);
bool RunSingleSignOn();

// The account mapping after a typed sign-on while MappingToken is not empty ("ZNES TOKEN").
// The default does nothing. An empty function restores the default.
using AccountMappingStep = std::function<void(TRPCBroker& broker, const std::string& mappingToken)>;
void InstallMappingStep(AccountMappingStep step);
