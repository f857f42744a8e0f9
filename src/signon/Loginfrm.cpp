#include "Loginfrm.h"

#include "CodeEdit.h"
#include "Convert.h"
#include "DefaultErrorDisplay.h"
#include "Dialogs.h"
#include "Hash.h"
#include "Help.h"
#include "KQMRich20.h"
#include "Kqmut1.h"
#include "MFunStr.h"
#include "ScreenFit.h"
#include "Sgnoncnf.h"
#include "SystemLook.h"
#include "SystemText.h"
#include "Trpcb.h"
#include "VCEdit.h"
#include "WireConstants.h"
#include "fRPCBErrMsg.h"
#include "frmSignonMessage.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <utility>

namespace {

// Not owned. The constructor enters the window here and SigningBroker reads it, so it is null
// before the first window and after the current one is destroyed.
TfrmSignon* currentWindow = nullptr;

SingleSignOnRunner& singleSignOnRunner() {
    // A static inside the function is built on first use, so a runner can be installed during
    // start-up whatever the order in which static objects are set up. mappingStep works the same
    // way.
    static SingleSignOnRunner runner;
    return runner;
}

AccountMappingStep& mappingStep() {
    static AccountMappingStep step;
    return step;
}

// Coordinates "mode^a^b" as two whole numbers; false when either is not one.
bool coordinatesOf(const std::string& value, int& first, int& second) {
    // "2^640^480" gives 640 and 480. When only the second number is bad, first has already been
    // overwritten, so the values count only on true.
    try {
        first = strToInt(Piece(value, "^", 2));
        second = strToInt(Piece(value, "^", 3));
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The picture of the lower area: a key on a blue tile.
QPixmap signonPicture() {
    QPixmap picture(117, 78);
    // A new pixmap has undefined content; the transparent fill lets the window show through at the
    // tile's rounded corners.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(30, 70, 130));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(picture.rect().adjusted(2, 2, -2, -2), 8, 8);
    painter.setPen(QPen(QColor(240, 200, 80), 5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPoint(36, 39), 13, 13);
    painter.drawLine(49, 39, 92, 39);
    painter.drawLine(82, 39, 82, 52);
    painter.drawLine(92, 39, 92, 50);
    return picture;
}

QLabel* valueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// A call whose failure the broker only recorded (quiet mode, or an OnFailure handler) is still
// a failure: its empty reply must not read as the host's answer.
std::vector<std::string> CallChecked(TRPCBroker& broker, const std::string& procedure,
                                     const std::string& literal) {
    std::vector<std::string> reply = CallRemote(broker, procedure, literal);
    if (!broker.LastError.empty())
        throw std::runtime_error(broker.LastError);
    return reply;
}

void centreOnScreen(QWidget& window) {
    if (const QScreen* screen = window.screen()) {
        // The frame is measured with its title bar, and move() places that same frame, so the
        // whole window is centred in the area the desktop leaves free. Without a screen the window
        // stays where it is.
        QRect place = window.frameGeometry();
        place.moveCenter(screen->availableGeometry().center());
        window.move(place.topLeft());
    }
}

} // namespace

TfrmSignon::TfrmSignon(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TfrmSignon"));
    setWindowTitle(QStringLiteral("TORVO Sign-on"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    auto* upper = new QFrame(this);
    upper->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    upper->setMinimumHeight(296); // takes what the window has above the lower area
    introText = new TKQMRichEdit(upper);
    introText->setObjectName(QStringLiteral("introText"));
    introText->setURLDetect(true);
    introText->setReadOnly(true);
    introText->setHideScrollBars(true); // the scroll bar shows when the text needs it
    introText->setAccessibleName(QStringLiteral("Introduction"));
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(4, 4, 4, 4);
    upperLayout->addWidget(introText);

    auto* lower = new QWidget(this);
    lower->setFixedHeight(144);
    auto* picture = new QLabel(lower);
    picture->setPixmap(signonPicture());
    picture->setFixedSize(117, 78);
    picture->setAccessibleName(QStringLiteral("TORVO Sign-on"));

    auto* codes = new QWidget(lower);
    codes->setMinimumWidth(349);
    accessCode = new CodeEdit(CodeEdit::Case::Upper, codes);
    accessCode->setObjectName(QStringLiteral("accessCode"));
    verifyCode = new CodeEdit(CodeEdit::Case::Upper, codes);
    verifyCode->setObjectName(QStringLiteral("verifyCode"));
    for (CodeEdit* edit : {accessCode, verifyCode})
        edit->setMinimumSize(97, 25);
    btnOk = new QPushButton(QStringLiteral("&OK"), codes);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), codes);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    cbxChangeVerifyCode = new QCheckBox(QStringLiteral("Change Verify Code"), codes);
    cbxChangeVerifyCode->setObjectName(QStringLiteral("cbxChangeVerifyCode"));
    auto* accessLabel = new QLabel(QStringLiteral("Access Code:"), codes);
    auto* verifyLabel = new QLabel(QStringLiteral("Verify Code:"), codes);
    for (QLabel* label : {accessLabel, verifyLabel})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A screen reader names each code field by its label.
    accessLabel->setBuddy(accessCode);
    verifyLabel->setBuddy(verifyCode);
    accessCode->setAccessibleName(QStringLiteral("Access Code"));
    verifyCode->setAccessibleName(QStringLiteral("Verify Code"));
    auto* grid = new QGridLayout(codes);
    grid->addWidget(accessLabel, 0, 0);
    grid->addWidget(accessCode, 0, 1);
    grid->addWidget(btnOk, 0, 2);
    grid->addWidget(verifyLabel, 1, 0);
    grid->addWidget(verifyCode, 1, 1);
    grid->addWidget(btnCancel, 1, 2);
    grid->addWidget(cbxChangeVerifyCode, 2, 1, 1, 2);

    auto* strip = new QFrame(lower);
    strip->setFrameStyle(QFrame::Panel | QFrame::Raised);
    lblServer = valueLabel("lblServer", strip);
    lblVolume = valueLabel("lblVolume", strip);
    lblUCI = valueLabel("lblUCI", strip);
    lblPort = valueLabel("lblPort", strip);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(6, 2, 6, 2);
    const std::pair<const char*, QLabel*> values[] = {
        {"Server:", lblServer}, {"Volume:", lblVolume}, {"UCI:", lblUCI}, {"Port:", lblPort}};
    for (const auto& [caption, label] : values) {
        stripLayout->addWidget(new QLabel(QString::fromLatin1(caption), strip));
        stripLayout->addWidget(label, 1);
    }

    auto* middle = new QHBoxLayout;
    middle->addWidget(picture, 0, Qt::AlignVCenter);
    middle->addStretch(1);
    middle->addWidget(codes);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(8, 4, 8, 4);
    lowerLayout->addLayout(middle, 1);
    lowerLayout->addWidget(strip);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(upper, 1);
    layout->addWidget(lower);

    auto* properties = new QAction(QStringLiteral("&Properties..."), this);
    connect(properties, &QAction::triggered, this, [this] { SysCommand(1); });
    addAction(properties);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(btnOk, &QPushButton::clicked, this, &TfrmSignon::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSignon::btnCancelClick);
    OnHelpKey(*this, [] { Help::jumpToContext(kSignonHelpContext); });
    accessCode->setFocus();

    // FormCreate
    currentWindow = this;
    EssoErrors().clear();
    resize(kSignonWidth, kSignonHeight);
    try {
        TSignonConfiguration settings;
        settings.LoadSettings();
        const int sizeMode = settings.sizeMode();
        int width = 0, height = 0;
        if (sizeMode != 0 && coordinatesOf(SignonSizValue(), width, height))
            resize(width, height);
        int top = 0, left = 0;
        if (settings.positionMode() != 0 && coordinatesOf(SignonPosValue(), top, left)) {
            move(left, top);
            keepOnScreen(*this); // remembered on a larger screen
        } else
            centreOnScreen(*this);
        applyIntroLook(settings);
    } catch (const EConvertError& error) {
        BrokerUi::current().showUnhandledError(error.what());
    }
}

TfrmSignon::~TfrmSignon() {
    // A newer window may have taken the entry over; an older one that goes away must then leave it
    // alone.
    if (currentWindow == this)
        currentWindow = nullptr;
}

TRPCBroker& TfrmSignon::broker() {
    // A broker set on the window goes first. Otherwise the shared one is used, created on first
    // need and kept for later callers.
    if (broker_)
        return *broker_;
    if (!RpcbiBroker)
        RpcbiBroker = std::make_unique<TRPCBroker>();
    return *RpcbiBroker;
}

void TfrmSignon::applyIntroLook(const TSignonConfiguration& settings) {
    QPalette palette = introText->palette();
    palette.setColor(QPalette::Base, IntroBackground(settings.backgroundIndex()));
    // The cream or white background is fixed: the text is the palette's where it reads on it.
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::Link})
        palette.setColor(role, readableOn(palette.color(QPalette::Base), palette.color(role)));
    introText->setPalette(palette);
    introText->setFont(settings.introFont());
}

// Only mode 0 moves or resizes the open window at once. In the other modes it keeps its present
// geometry, which done() stores when the mode is 2.
void TfrmSignon::ApplySettings(const TSignonConfiguration& settings) {
    if (settings.sizeMode() == 0)
        resize(kSignonWidth, kSignonHeight);
    if (settings.positionMode() == 0)
        centreOnScreen(*this);
    applyIntroLook(settings);
}

void TfrmSignon::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shown_)
        return;
    // Set before the host is asked, so neither a later show nor a failed call fetches the
    // introduction again.
    shown_ = true;
    WithDefaultErrorDisplay([this] {
        std::vector<std::string> intro;
        broker().setRemoteProcedure(kIntroMessageProcedure);
        broker().CallToList(intro);
        introText->setLines(intro);
    });
    // Reached even when the introduction could not be fetched, since the wrapper above stops that
    // error. done() resets it, so it lasts from the first show to the close.
    helpFile_.emplace();
}

void TfrmSignon::SysCommand(int commandId) {
    if (commandId != 1)
        return;
    // Owned by this window, so that it shows above it (this window stays on top).
    TSignonConfiguration dialog(this, this);
    dialog.exec();
}

void TfrmSignon::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        btnCancel->click(); // Esc presses Cancel, which records why the sign-on ended
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSignon::btnOkClick() {
    Tag = 0;
    try {
        // Kept in the broker's login once accepted: the window opens further sessions of the
        // user with them (and wipes them); wiped here otherwise.
        struct Typed {
            std::string access;
            std::string verify;
            ~Typed() {
                WipeSecret(access);
                WipeSecret(verify);
            }
        } typed{accessCode->code(), verifyCode->code()};
        std::string codes = typed.access + ";" + typed.verify;
        std::string credential = Encrypt(codes);
        WipeSecret(codes);
        std::vector<std::string> reply;
        try {
            reply = CallChecked(broker(), kAccessVerifyProcedure, credential);
        } catch (...) {
            WipeSecret(credential);
            throw;
        }
        WipeSecret(credential);

        if (LineOf(reply, 1) == "1") { // refused for good
            // Kept as the sign-on's reason, so that the message after the failed connect names it.
            broker().LogIn().ErrorText = LineOf(reply, 3);
            Dialogs::current().showMessage(LineOf(reply, 3), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
            closeWindow();
        } else if (LineOf(reply, 2) == "1") { // the verify code has expired
            Dialogs::current().showMessage("You must change your VERIFY CODE at this time.", {},
                                           Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
            if (DoVerifyChange())
                Tag = 1;
            closeWindow();
        } else if (LineOf(reply, 0) == "0") { // not accepted: another try
            accessCode->wipe();
            verifyCode->wipe();
            ShowErrorMessage(LineOf(reply, 3));
            accessCode->setFocus();
        } else {
            Tag = 1;
            broker().LogIn().AccessCode = std::exchange(typed.access, std::string());
            broker().LogIn().VerifyCode = std::exchange(typed.verify, std::string());
            if (!MappingToken().empty() && mappingStep())
                mappingStep()(broker(), MappingToken());
            if (cbxChangeVerifyCode->isChecked())
                DoVerifyChange();
            showPostSignOnMessage(reply);
            closeWindow();
        }
    } catch (const std::exception&) {
        btnCancelClick();
    }
}

void TfrmSignon::showPostSignOnMessage(const std::vector<std::string>& reply) {
    if (reply.size() <= 5 || reply[5] == "0")
        return;
    const int count = strToInt(reply[5]);
    TfrmSignonMsg message(this);
    for (int i = 6; i <= 5 + count; ++i)
        message.mmoMsg->addLine(reply.at(static_cast<std::size_t>(i)));
    message.exec();
}

void TfrmSignon::btnCancelClick() {
    broker().LogIn().ErrorText = "User Cancelled Login Process";
    closeWindow();
}

// Hands the typed verify code to the change dialog, so it must run before closeWindow: done()
// wipes the edit. The local copy is wiped once the dialog returns.
bool TfrmSignon::DoVerifyChange() {
    TVCEdit vcEdit(this);
    vcEdit.RPCBroker = &broker();
    std::string typed = verifyCode->code();
    const bool changed = vcEdit.ChangeVerifyCodeKnowingOld(typed);
    WipeSecret(typed);
    return changed;
}

void TfrmSignon::closeWindow() {
    done(Tag == 1 ? QDialog::Accepted : QDialog::Rejected);
}

// Closing may come here more than once; closed_ keeps the storing and wiping to the first time.
// The geometry is read before the base class hides the window.
void TfrmSignon::done(int result) {
    if (!closed_) {
        closed_ = true;
        // Mode 2 remembers the size: a window 700 wide and 500 high is stored as "2^700^500".
        // Other modes leave the stored text as it is.
        if (Piece(SignonSizValue(), "^", 1) == "2") {
            SignonSizValue() = "2^" + std::to_string(width()) + "^" + std::to_string(height());
            RegistryWriteString(RootKey::LocalMachine, kSignonRegistryKey, "SignonSiz", SignonSizValue());
        }
        if (Piece(SignonPosValue(), "^", 1) == "2") {
            // Top goes before left, in the order the constructor reads them back.
            SignonPosValue() = "2^" + std::to_string(y()) + "^" + std::to_string(x());
            RegistryWriteString(RootKey::LocalMachine, kSignonRegistryKey, "SignonPos", SignonPosValue());
        }
        helpFile_.reset();
        EssoErrors().clear();
        accessCode->wipe();
        verifyCode->wipe();
    }
    QDialog::done(result);
}

// Fills the labels before looking at the optional sixth line, so they are set whichever flag is
// returned. A thrown error, an error the broker only recorded and a reply that is too short all
// reach the caller as ESignonSetupFailed.
bool PrepareSignon(TfrmSignon& frmSignon) {
    TRPCBroker& broker = frmSignon.broker();
    std::vector<std::string> setup;
    try {
        setup = CallRemote(broker, kSignonSetupProcedure);
    } catch (const std::exception& error) {
        throw ESignonSetupFailed(error.what());
    }
    if (!broker.LastError.empty())
        throw ESignonSetupFailed(broker.LastError);
    // The four labels below index the reply directly, so its length has to be checked first.
    if (setup.size() < 4)
        throw ESignonSetupFailed("The host's sign-on set-up reply has fewer than four lines.");
    frmSignon.lblServer->setText(qtText(setup[0]));
    frmSignon.lblVolume->setText(qtText(setup[1]));
    frmSignon.lblUCI->setText(qtText(setup[2]));
    frmSignon.lblPort->setText(qtText(setup[3]));
    // "1" gives false at once and "-1" leaves the answer to the single sign-on runner. Other
    // values, or a reply of only four or five lines, give true.
    if (setup.size() > 5) {
        if (setup[5] == "1")
            return false;
        if (setup[5] == "-1")
            return RunSingleSignOn();
    }
    return true;
}

// Usable only while a sign-on window exists; without one it throws and does not fall back to the
// shared broker.
TRPCBroker& SigningBroker() {
    if (!currentWindow)
        throw std::logic_error("There is no sign-on window.");
    return currentWindow->broker();
}

std::vector<std::string>& EssoErrors() {
    static std::vector<std::string> errors;
    return errors;
}

// Callers get the string itself and may change it. While it is empty, btnOkClick skips the mapping
// step; done() does not reset it.
std::string& MappingToken() {
    static std::string token;
    return token;
}

void InstallRunSingleSignOn(SingleSignOnRunner runner) {
    singleSignOnRunner() = std::move(runner);
}

bool RunSingleSignOn() {
    // With no runner installed the answer is true, so a "-1" in the set-up reply then has the same
    // effect as no sixth line.
    return singleSignOnRunner() ? singleSignOnRunner()() : true;
}

// Replaces the step installed before; an empty function switches mapping off, since btnOkClick
// tests it before the call.
void InstallMappingStep(AccountMappingStep step) {
    mappingStep() = std::move(step);
}
