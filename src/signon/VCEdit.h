#pragma once
// The verify-code change: TVCEdit checks the entries of its "Change TORVO Verify Code" dialog
// and sends old, new and confirmed code, each encrypted, to the host in one call.
#include "CodeEdit.h"

#include <QDialog>
#include <QObject>

#include <string>

class QPushButton;
class TRPCBroker;

class TVCEdit : public QObject {
    Q_OBJECT
public:
    explicit TVCEdit(QObject* owner = nullptr);
    ~TVCEdit() override; // overwrites OldCode

    // Shows the dialog; true when the host changed the code.
    bool ChangeVerifyCode();
    // The same with the old code filled in and locked.
    bool ChangeVerifyCodeKnowingOld(const std::string& oldCode);
    // "Your VERIFY code was not changed." CR reason CR, in a message box.
    void ReportNotChanged(const std::string& reason);

    TRPCBroker* RPCBroker = nullptr;
    std::string OldCode;
    int MismatchCount = 0;
    std::string HelpText;
    bool OldCodeKnown = false;
};

class TfrmVCEdit : public QDialog {
    Q_OBJECT
public:
    TfrmVCEdit(TVCEdit& vcEdit, QWidget* parent = nullptr);

    void btnOKClick();
    void btnHelpClick();
    void edtNewVCExit();
    void edtOldVCChange();

    CodeEdit* edtOldVC;
    CodeEdit* edtNewVC;
    CodeEdit* edtConfirmVC;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sendChange();

    TVCEdit& vcEdit_;
    bool newCodeModified_ = false;
};
