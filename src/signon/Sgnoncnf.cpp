#include "Sgnoncnf.h"

#include "Convert.h"
#include "Dialogs.h"
#include "Help.h"
#include "Kqmut1.h"
#include "Loginfrm.h"
#include "MFunStr.h"
#include "SystemText.h"

#include <QButtonGroup>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <iterator>
#include <utility>

namespace {

std::string readSetting(const char* name, const std::string& defaultText) {
    return RegistryReadStringDefault(RootKey::LocalMachine, kSignonRegistryKey, name, defaultText);
}

void writeSetting(const char* name, const std::string& value) {
    RegistryWriteString(RootKey::LocalMachine, kSignonRegistryKey, name, value);
}

// Piece 1 as a mode digit; a text that is no whole number is mode 0.
int modeOf(const std::string& value) {
    // "1^120^300" gives 1 and "2" gives 2, while "abc" makes strToInt throw and gives 0, the first
    // button of the group.
    try {
        return strToInt(Piece(value, "^", 1));
    } catch (const EConvertError&) {
        return 0;
    }
}

// Button ids count up from 0 in the order of the captions. These ids are what the settings store,
// so reordering the captions would change the meaning of values already saved. With two columns,
// id 0 goes to row 0, column 0 and id 1 to row 0, column 1.
QButtonGroup* addRadioGroup(QWidget* owner, QGroupBox* box, const char* name,
                            std::initializer_list<const char*> captions, int columns) {
    auto* group = new QButtonGroup(owner);
    group->setObjectName(QString::fromLatin1(name));
    auto* grid = new QGridLayout(box);
    int id = 0;
    for (const char* caption : captions) {
        auto* button = new QRadioButton(QString::fromLatin1(caption), box);
        group->addButton(button, id);
        grid->addWidget(button, id / columns, id % columns);
        ++id;
    }
    return group;
}

// Checks the button with this id. For an id without a button the group ends up with nothing
// checked, and its checkedId is then -1.
void selectIn(QButtonGroup* group, int index) {
    if (QAbstractButton* button = group->button(index))
        button->setChecked(true);
    else if (QAbstractButton* checked = group->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusiveness is
        // lifted for that one step.
        group->setExclusive(false);
        checked->setChecked(false);
        group->setExclusive(true);
    }
}

// The letters of the styles, in the order the settings write them.
constexpr std::pair<TFontStyle, char> kStyleLetters[] = {
    {fsBold, 'B'}, {fsItalic, 'I'}, {fsUnderline, 'U'}, {fsStrikeOut, 'S'}};

// The flags in present must stay in the order of kStyleLetters, because both are read with the
// same index. A bold, underlined font gives 1 + 4 = 5.
TFontStyles styleOf(const QFont& font) {
    const bool present[] = {font.bold(), font.italic(), font.underline(), font.strikeOut()};
    TFontStyles style = 0;
    for (std::size_t i = 0; i < std::size(present); ++i)
        if (present[i])
            style |= kStyleLetters[i].first;
    return style;
}

void applyStyle(QFont& font, TFontStyles style) {
    font.setBold(style & fsBold);
    font.setItalic(style & fsItalic);
    font.setUnderline(style & fsUnderline);
    font.setStrikeOut(style & fsStrikeOut);
}

// These values must agree with the fallbacks in LoadSettings ("Courier New^8", and bold for an
// empty style), so that "&Defaults" and an empty registry give the same font. The style hint asks
// for a typewriter face when the family is not installed.
QFont defaultIntroFont() {
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    font.setBold(true);
    return font;
}

} // namespace

std::string& SignonPosValue() {
    static std::string value;
    return value;
}

std::string& SignonSizValue() {
    static std::string value;
    return value;
}

// Index 0 is cream; every other index is white, also the -1 of a group with nothing checked.
QColor IntroBackground(int backgroundIndex) {
    return backgroundIndex == 0 ? QColor(255, 251, 240) : QColor(Qt::white);
}

// font_ is the intro text's font and is separate from the dialog's own font, which is made bold
// below. signonWindow may be null: the dialog then still loads and saves, but applies nothing to a
// window.
TSignonConfiguration::TSignonConfiguration(TfrmSignon* signonWindow, QWidget* parent)
    : QDialog(parent), signonWindow_(signonWindow), font_(defaultIntroFont()) {
    setObjectName(QStringLiteral("TSignonConfiguration"));
    setWindowTitle(QStringLiteral("Sign-on Properties"));
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    auto* frame = new QGroupBox(this);
    auto* positionBox = new QGroupBox(QStringLiteral("Window Position"), frame);
    rgrWindowPosition =
        addRadioGroup(this, positionBox, "rgrWindowPosition", {"Center", "Current", "Remember"}, 1);
    auto* sizeBox = new QGroupBox(QStringLiteral("Window Size"), frame);
    rgrWindowSize = addRadioGroup(this, sizeBox, "rgrWindowSize", {"Normal", "Current", "Remember"}, 1);
    auto* introBox = new QGroupBox(QStringLiteral("Intro Text"), frame);
    auto* backgroundBox = new QGroupBox(QStringLiteral("Background Color"), introBox);
    rgrBackgroundColor = addRadioGroup(this, backgroundBox, "rgrBackgroundColor", {"Cream", "White"}, 2);
    Button1 = new QPushButton(QStringLiteral("Change Font"), introBox);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* introLayout = new QVBoxLayout(introBox);
    introLayout->addWidget(backgroundBox);
    introLayout->addWidget(Button1, 0, Qt::AlignLeft);
    auto* modes = new QHBoxLayout;
    modes->addWidget(positionBox);
    modes->addWidget(sizeBox);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addLayout(modes);
    frameLayout->addWidget(introBox);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    btnDefaults = new QPushButton(QStringLiteral("&Defaults"), this);
    btnDefaults->setObjectName(QStringLiteral("btnDefaults"));
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(btnDefaults);
    buttons->addWidget(HelpBtn);
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(frame, 1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed border, as large as the texts need

    connect(OKBtn, &QPushButton::clicked, this, &TSignonConfiguration::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDefaults, &QPushButton::clicked, this, &TSignonConfiguration::btnDefaultsClick);
    connect(Button1, &QPushButton::clicked, this, &TSignonConfiguration::Button1Click);
    connect(HelpBtn, &QPushButton::clicked, this, &TSignonConfiguration::HelpBtnClick);
    // The help key depends on the focus: on "&Defaults" it opens that button's own topic,
    // elsewhere the general one that HelpBtn also opens.
    OnHelpKey(*this, [this] {
        Help::jumpToContext(focusWidget() == btnDefaults ? kSignonDefaultsHelpContext
                                                         : kSignonPropertiesHelpContext);
    });
}

int TSignonConfiguration::positionMode() const {
    return rgrWindowPosition->checkedId();
}

int TSignonConfiguration::sizeMode() const {
    return rgrWindowSize->checkedId();
}

int TSignonConfiguration::backgroundIndex() const {
    return rgrBackgroundColor->checkedId();
}

void TSignonConfiguration::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A bad number is reported and the dialog stays open. LoadSettings works in order, so what it
    // read before the bad value is already in the controls and the rest keeps its former state.
    try {
        LoadSettings();
    } catch (const EConvertError& error) {
        Dialogs::current().showMessage(error.what(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    }
    if (!helpFile_)
        helpFile_.emplace();
}

// Accepting and rejecting a QDialog both end in done, so the help file scope is released here
// whichever way the dialog closes.
void TSignonConfiguration::done(int result) {
    helpFile_.reset();
    QDialog::done(result);
}

void TSignonConfiguration::LoadSettings() {
    SignonPosValue() = readSetting("SignonPos", "0");
    selectIn(rgrWindowPosition, modeOf(SignonPosValue()));
    SignonSizValue() = readSetting("SignonSiz", "0");
    selectIn(rgrWindowSize, modeOf(SignonSizValue()));
    // Unlike the two modes above, which fall back to 0, a background text that is no whole number
    // throws here, before the font is touched.
    selectIn(rgrBackgroundColor, strToInt(readSetting("IntroBackClr", "0")));
    // "Courier New^8" gives the family "Courier New" and the size 8.
    const std::string font = readSetting("IntroTextFont", "Courier New^8");
    font_.setFamily(qtText(Piece(font, "^", 1)));
    font_.setPointSize(strToInt(Piece(font, "^", 2)));
    const std::string letters = readSetting("IntroTextStyle", "");
    const TFontStyles style = letters.empty() ? TFontStyles(fsBold) : LettersToStyle(letters);
    applyStyle(font_, style);
}

// Only mode 1, "Current", stores numbers behind the mode digit; the other modes store the digit
// alone. The numbers are taken from the sign-on window at the moment of saving.
void TSignonConfiguration::SaveSettings() {
    const auto value = [](int mode, int first, int second) {
        return mode == 1 ? "1^" + std::to_string(first) + "^" + std::to_string(second) : std::to_string(mode);
    };
    const QPoint at = signonWindow_ ? signonWindow_->pos() : QPoint();
    const QSize size = signonWindow_ ? signonWindow_->size() : QSize();
    // The position is written top first, then left: a window at x 300, y 120 gives "1^120^300".
    // The size below is width first, so 631 by 467 gives "1^631^467".
    SignonPosValue() = value(positionMode(), at.y(), at.x());
    writeSetting("SignonPos", SignonPosValue());
    SignonSizValue() = value(sizeMode(), size.width(), size.height());
    writeSetting("SignonSiz", SignonSizValue());
    writeSetting("IntroBackClr", std::to_string(backgroundIndex()));
    writeSetting("IntroTextFont", systemText(font_.family()) + "^" + std::to_string(font_.pointSize()));
    writeSetting("IntroTextStyle", StyleToLetters(styleOf(font_)));
}

// Saving comes first, so the stored values are current when the window applies them. Accepting
// only hides the dialog, so its controls and font can still be read by ApplySettings afterwards.
void TSignonConfiguration::OKBtnClick() {
    SaveSettings();
    accept();
    if (signonWindow_)
        signonWindow_->ApplySettings(*this);
}

void TSignonConfiguration::btnDefaultsClick() {
    if (Dialogs::current().showMessage("Are you sure you want to reset all settings to their defaults?", {},
                                       Dialogs::Buttons::YesNo,
                                       Dialogs::Icon::Warning) != Dialogs::Answer::Yes)
        return;
    // Only the controls and font_ change here. The registry keeps the old values until OK is
    // clicked, so Cancel still undoes the reset.
    selectIn(rgrWindowPosition, 0);
    selectIn(rgrWindowSize, 0);
    selectIn(rgrBackgroundColor, 0);
    font_ = defaultIntroFont();
}

void TSignonConfiguration::Button1Click() {
    // Opens on the font the intro shows: a family the machine lacks is shown as the one that
    // stands in for it, with its size and style, not as the dialog's default font.
    QFont shown = font_;
    shown.setFamily(QFontInfo(font_).family());
    QFontDialog dialog(shown, this);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Only what the user changed: confirming the stand-in unchanged keeps the family stored.
    const QFont chosen = dialog.selectedFont();
    const auto same = [](const QFont& a, const QFont& b) {
        return a.family() == b.family() && a.pointSize() == b.pointSize() && styleOf(a) == styleOf(b);
    };
    if (!same(chosen, shown))
        font_ = chosen;
}

void TSignonConfiguration::HelpBtnClick() {
    Help::jumpToContext(kSignonPropertiesHelpContext);
}

// Walks the table, so the letters come out in its order: 5 (bold and underline) gives "BU".
std::string TSignonConfiguration::StyleToLetters(TFontStyles style) const {
    std::string letters;
    for (const auto& [flag, letter] : kStyleLetters)
        if (style & flag)
            letters += letter;
    return letters;
}

// The order of the letters does not matter, and other characters, lower-case letters among them,
// are ignored: "UB" gives 4 + 1 = 5.
TFontStyles TSignonConfiguration::LettersToStyle(const std::string& letters) const {
    TFontStyles style = 0;
    for (const auto& [flag, letter] : kStyleLetters)
        if (letters.find(letter) != std::string::npos)
            style |= flag;
    return style;
}
