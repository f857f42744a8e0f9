/*
 * Lets the user change the verify code and sends the change to the host. TVCEdit opens a
 * TfrmVCEdit and holds what must outlast a single dialog: the old code, the count of failed
 * confirmations and the help text. In the dialog, btnOKClick compares the three fields and passes
 * them to sendChange only when the new code differs from the old one and matches its confirmation.
 * The dialog is accepted only when the host reports success; otherwise it stays open for another
 * try.
 */
#include "VCEdit.h"

#include "BrokerHelp.h"
#include "CodeEdit.h"
#include "DefaultErrorDisplay.h"
#include "Dialogs.h"
#include "Hash.h"
#include "SystemText.h"
#include "Trpcb.h"
#include "WireConstants.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TVCEdit::TVCEdit(QObject* owner) : QObject(owner) {}

TVCEdit::~TVCEdit() {
    WipeSecret(OldCode);
}

// OldCodeKnown holds for this one call and is reset on the normal and the throwing path alike, so
// a later plain ChangeVerifyCode asks for the old code again. OldCode itself stays until it is
// replaced or the object is destroyed.
bool TVCEdit::ChangeVerifyCodeKnowingOld(const std::string& oldCode) {
    OldCode = oldCode;
    OldCodeKnown = true;
    bool changed = false;
    try {
        changed = ChangeVerifyCode();
    } catch (...) {
        OldCodeKnown = false;
        throw;
    }
    OldCodeKnown = false;
    return changed;
}

bool TVCEdit::ChangeVerifyCode() {
    try {
        // Above the window it is opened from (the sign-on window stays on top of others).
        TfrmVCEdit dialog(*this, QApplication::activeModalWidget());
        // A known old code is filled in and locked, so the user types only the new code and its
        // confirmation.
        if (OldCodeKnown) {
            dialog.edtOldVC->setEnabled(false);
            dialog.edtOldVC->setText(qtText(OldCode));
        }
        return dialog.exec() == QDialog::Accepted;
    } catch (const std::exception& error) {
        // Without a broker there is nowhere to record the error, so it goes on to the caller.
        // Otherwise LastError is set first, so that an OnFailure handler can read it. A handler
        // takes precedence over semRaise; with neither, the caller just gets false.
        if (!RPCBroker)
            throw;
        RPCBroker->LastError = error.what();
        if (RPCBroker->OnFailure)
            RPCBroker->OnFailure(*RPCBroker);
        else if (RPCBroker->ShowErrorMsgs == semRaise)
            throw;
        return false;
    }
}

void TVCEdit::ReportNotChanged(const std::string& reason) {
    Dialogs::current().showMessage("Your VERIFY code was not changed.\r" + reason + "\r");
}

TfrmVCEdit::TfrmVCEdit(TVCEdit& vcEdit, QWidget* parent) : QDialog(parent), vcEdit_(vcEdit) {
    setObjectName(QStringLiteral("TfrmVCEdit"));
    setWindowTitle(QStringLiteral("Change TORVO Verify Code"));
    resize(411, 164);

    edtOldVC = new CodeEdit(CodeEdit::Case::AsTyped, this);
    edtOldVC->setObjectName(QStringLiteral("edtOldVC"));
    edtNewVC = new CodeEdit(CodeEdit::Case::AsTyped, this);
    edtNewVC->setObjectName(QStringLiteral("edtNewVC"));
    edtConfirmVC = new CodeEdit(CodeEdit::Case::AsTyped, this);
    edtConfirmVC->setObjectName(QStringLiteral("edtConfirmVC"));
    auto* rows = new QFormLayout;
    const auto addRow = [&](const char* caption, QLineEdit* edit) {
        edit->setMinimumWidth(121);
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(edit);
        rows->addRow(label, edit);
    };
    addRow("&Old verify code:", edtOldVC);
    addRow("&New verify code:", edtNewVC);
    addRow("Con&firm new verify code:", edtConfirmVC);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would press one
    // of them. With this off, Enter triggers OK only once edtOldVCChange has made it the default.
    btnOK->setAutoDefault(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(rows, 1);
    layout->addLayout(buttons);

    // The click handlers can call the host and throw, and exceptions must not leave a slot into
    // Qt's event loop, so they run inside WithDefaultErrorDisplay.
    connect(btnOK, &QPushButton::clicked, this,
            [this] { WithDefaultErrorDisplay([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this,
            [this] { WithDefaultErrorDisplay([this] { btnHelpClick(); }); });
    OnHelpKey(*this, [this] { btnHelp->click(); });
    for (QLineEdit* edit : {edtOldVC, edtNewVC, edtConfirmVC})
        connect(edit, &QLineEdit::textChanged, this, &TfrmVCEdit::edtOldVCChange);
    // textEdited is sent for the user's typing but not for clear or setText, so fields emptied by
    // btnOKClick do not count as a newly typed code.
    connect(edtNewVC, &QLineEdit::textEdited, this, [this] { newCodeModified_ = true; });
    edtNewVC->installEventFilter(this);
}

// Only observes the loss of focus; the event still goes on to the edit.
bool TfrmVCEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtNewVC && event->type() == QEvent::FocusOut)
        edtNewVCExit();
    return QDialog::eventFilter(watched, event);
}

// Connected to all three fields: OK becomes the default button when none of them is empty and
// loses that role when one is emptied.
void TfrmVCEdit::edtOldVCChange() {
    const bool complete =
        !edtOldVC->text().isEmpty() && !edtNewVC->text().isEmpty() && !edtConfirmVC->text().isEmpty();
    btnOK->setDefault(complete);
}

// Failed confirmations are counted per new code, so leaving the field after typing in it starts
// the count again.
void TfrmVCEdit::edtNewVCExit() {
    if (newCodeModified_) {
        vcEdit_.MismatchCount = 0;
        newCodeModified_ = false;
    }
}

void TfrmVCEdit::btnOKClick() {
    if (edtOldVC->text() == edtNewVC->text()) {
        vcEdit_.ReportNotChanged("The new code is the same as the current one.");
        edtNewVC->clear();
        edtConfirmVC->clear();
        edtNewVC->setFocus();
    } else if (edtNewVC->text() != edtConfirmVC->text()) {
        // Mismatches 1 to 3 clear only the confirmation. The fourth clears the new code too, and
        // the user starts over with that field.
        if (++vcEdit_.MismatchCount > 3) {
            edtNewVC->clear();
            edtConfirmVC->clear();
            vcEdit_.ReportNotChanged("The confirmation code does not match.");
            edtNewVC->setFocus();
        } else {
            edtConfirmVC->clear();
            vcEdit_.ReportNotChanged("The confirmation code does not match.  Try again.");
            edtConfirmVC->setFocus();
        }
    } else {
        sendChange();
    }
}

void TfrmVCEdit::sendChange() {
    TRPCBroker& broker = *vcEdit_.RPCBroker;
    // The codes are copied out, upper-cased and encrypted one by one, then joined with "^" in the
    // order old, new, confirmation. The plain copies are wiped as soon as param is built, and
    // param is wiped whether the call returns or throws.
    std::string oldCode = edtOldVC->code();
    std::string newCode = edtNewVC->code();
    std::string confirmCode = edtConfirmVC->code();
    for (std::string* code : {&oldCode, &newCode, &confirmCode})
        UpperCaseInPlace(*code);
    std::string param = Encrypt(oldCode) + "^" + Encrypt(newCode) + "^" + Encrypt(confirmCode);
    WipeSecret(oldCode);
    WipeSecret(newCode);
    WipeSecret(confirmCode);
    std::vector<std::string> reply;
    try {
        reply = CallRemote(broker, kChangeVerifyCodeProcedure, param);
    } catch (...) {
        WipeSecret(param);
        throw;
    }
    WipeSecret(param);
    if (LineOf(reply, 0) == "0") {
        Dialogs::current().showMessage("Your VERIFY CODE has been changed");
        accept();
        return;
    }
    vcEdit_.ReportNotChanged(reply.size() >= 2 ? reply[1] : std::string());
    edtNewVC->clear();
    edtConfirmVC->clear();
    edtNewVC->setFocus();
}

void TfrmVCEdit::btnHelpClick() {
    std::string& help = vcEdit_.HelpText;
    // The host is asked only while HelpText is empty; after that the text is reused, also by later
    // dialogs of the same TVCEdit. Each addition goes in front, so the host's own text comes last.
    if (help.empty()) {
        const auto& reply = CallRemote(*vcEdit_.RPCBroker, kVerifyCodeHelpProcedure);
        if (!reply.empty())
            help = reply[0];
        help = "Enter a new verify code and then confirm it.\r\r" + help;
        if (vcEdit_.OldCode.empty())
            help = "Enter your current verify code first.\r\n" + help;
    }
    Dialogs::current().showMessage(help);
}
