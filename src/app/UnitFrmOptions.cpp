/*
 * Shows a small form that gathers an institution, a wait list type and a modifier as preset values
 * for an import. The constructor builds and wires the controls, then fetches the institutions
 * through the broker. Choosing a type fetches that type's modifiers. The check box enables the
 * three groups and, when cleared, drops their choices. The result is written to presets_ only on
 * leaving: Continue stores the choices if the box is checked, while skipping or dismissing the
 * form resets them.
 */
#include "UnitFrmOptions.h"

#include "Dialogs.h"
#include "HostLookups.h"
#include "ImportRecord.h"
#include "SystemLook.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>
#include <string>
#include <vector>

namespace {

// The order matters: a position here becomes the radio button's id, and id + 1 is the type number
// used for the modifier lookup and stored in the presets. "Specific Clinic", at index 3, is type
// 4.
constexpr std::array<const char*, 4> kWaitListTypes{
    "Kessin Team Assignment",
    "Kessin Position Assignment",
    "Service/Speciality",
    "Specific Clinic",
};
constexpr char kLookupFailed[] = "connection to server failed";
constexpr QColor kExplanationColour(0x80, 0x00, 0x80);

// The dialog's client area; with the title bar and borders the window is about 358 x 421.
constexpr int kClientWidth = 350;
constexpr int kClientHeight = 394;

const char kExplanation[] =
    "When <b>Use the pre-set field values below</b> is checked, the pre-set fields of all entries "
    "imported from the import file default to the Institution, Wait List Type or Wait List Type "
    "Modifier selected below. When it is unchecked, the import file is not changed.";

// Runs a lookup; false (after the message) when anything fails.
template <typename Lookup> bool lookUp(Lookup&& lookup) {
    // Lookups hand back their result through captured variables, so callers must use those only
    // when this returns true. An exception not derived from std::exception still passes through.
    try {
        lookup();
        return true;
    } catch (const std::exception&) {
        Dialogs::current().showMessage(kLookupFailed);
        return false;
    }
}

// Appends without clearing, so a list that is refilled must be emptied by the caller first.
void fillList(QComboBox& list, const std::vector<QString>& items) {
    for (const QString& item : items)
        list.addItem(item);
    // A combo box selects its first entry by itself when filled; -1 leaves nothing chosen, so
    // currentText() stays empty until the user picks.
    list.setCurrentIndex(-1);
}

QGroupBox* groupWith(const QString& objectName, const QString& title, QWidget* content) {
    auto* group = new QGroupBox(title);
    group->setObjectName(objectName);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

QComboBox* dropDownList(const QString& objectName) {
    auto* list = new QComboBox;
    list->setObjectName(objectName);
    list->setEditable(false);
    return list;
}

} // namespace

TFrmOptions::TFrmOptions(TRPCBroker& broker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), broker_(broker) {
    setObjectName(QStringLiteral("FrmOptions"));
    setWindowTitle(QStringLiteral("Import Options"));
    setFont(interfaceFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(kClientWidth, kClientHeight);

    Panel1 = new QFrame;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    RTFLabel1 = new QLabel(QString::fromLatin1(kExplanation));
    RTFLabel1->setObjectName(QStringLiteral("RTFLabel1"));
    RTFLabel1->setTextFormat(Qt::RichText);
    RTFLabel1->setWordWrap(true);
    RTFLabel1->setFont(QFont(QStringLiteral("Arial"), 8));
    // Dark purple where it reads on the panel; a lighter purple on a dark palette.
    QPalette purple = RTFLabel1->palette();
    purple.setColor(QPalette::WindowText, readableOn(purple.color(QPalette::Window), kExplanationColour));
    RTFLabel1->setPalette(purple);
    CheckBox1 = new QCheckBox(QStringLiteral("Use the pre-set field values below"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addWidget(RTFLabel1);
    panelLayout->addWidget(CheckBox1);

    ComboBox1 = dropDownList(QStringLiteral("ComboBox1"));
    GroupBox2 = groupWith(QStringLiteral("GroupBox2"), QStringLiteral("Institution"), ComboBox1);

    RadioGroup2 = new QGroupBox(QStringLiteral("Wait List Type"));
    RadioGroup2->setObjectName(QStringLiteral("RadioGroup2"));
    // Makes the radio buttons exclusive and maps them to ids. It is not a widget and enters no
    // layout, so the form is given as its parent to own it.
    waitListTypes_ = new QButtonGroup(this);
    auto* typesLayout = new QVBoxLayout(RadioGroup2);
    for (int i = 0; i < static_cast<int>(kWaitListTypes.size()); ++i) {
        auto* choice = new QRadioButton(QString::fromLatin1(kWaitListTypes[i]));
        choice->setObjectName(QStringLiteral("RadioGroup2Item%1").arg(i));
        waitListTypes_->addButton(choice, i);
        typesLayout->addWidget(choice);
    }

    ComboBox2 = dropDownList(QStringLiteral("ComboBox2"));
    GroupBox3 = groupWith(QStringLiteral("GroupBox3"), QStringLiteral("Wait List Type Modifier"), ComboBox2);

    Button1 = new QPushButton(QStringLiteral("Continue"));
    Button1->setObjectName(QStringLiteral("Button1"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter elsewhere in the
    // form would then press one.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Skip It"));
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();

    // Never shown: not a child of the form, so that a screen reader does not read the host's raw
    // reply lines as items of the form.
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(GroupBox2);
    layout->addWidget(RadioGroup2);
    layout->addWidget(GroupBox3);
    layout->addStretch();
    layout->addLayout(buttons);
    // A wrapped label asks for too little height on its own; the whole explanation must show.
    const QMargins outer = layout->contentsMargins();
    const QMargins inner = panelLayout->contentsMargins();
    // The width left for the text is the client width less both layouts' side margins and the
    // panel's frame. With margins of 11 and a frame of 1, that is 350 - 22 - 22 - 2 = 304.
    RTFLabel1->setMinimumHeight(RTFLabel1->heightForWidth(kClientWidth - outer.left() - outer.right() -
                                                          inner.left() - inner.right() -
                                                          2 * Panel1->frameWidth()));
    // Taller than designed where the fonts need it (another font, a larger scale), never
    // squeezing the explanation onto the check box.
    setFixedSize(kClientWidth, std::max(kClientHeight, layout->totalMinimumSize().height()));

    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    // Only a newly chosen type triggers its lookup; choices cleared by the check box do not.
    connect(waitListTypes_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            RadioGroup2Click();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    // Must come last: it uses the groups and lists built above. The lookup runs during
    // construction, so a failure message appears before the form is shown.
    FormCreate();
}

TFrmOptions::~TFrmOptions() {
    // It has no parent, so Qt does not delete it with the form's other widgets.
    delete ListBox1;
}

int TFrmOptions::RadioGroup2ItemIndex() const {
    // Gives -1 while no type is chosen.
    return waitListTypes_->checkedId();
}

void TFrmOptions::FormCreate() {
    // Matches the check box, which starts unchecked. Done before the lookup, so the groups are
    // disabled even when it fails.
    setGroupsEnabled(false);
    std::vector<std::string> reply;
    if (!lookUp([&] { reply = institutionReply(broker_); }))
        return;
    for (const std::string& line : reply)
        ListBox1->addItem(fromHostText(line));
    fillList(*ComboBox1, institutionNames(reply));
}

void TFrmOptions::CheckBox1Click() {
    const bool checked = CheckBox1->isChecked();
    setGroupsEnabled(checked);
    if (!checked)
        clearChoices();
}

void TFrmOptions::RadioGroup2Click() {
    // Emptied before the lookup, so a failure leaves no modifiers of the previously chosen type on
    // offer.
    ComboBox2->clear();
    const int type = RadioGroup2ItemIndex();
    if (type < 0)
        return;
    std::vector<QString> modifiers;
    if (lookUp([&] { modifiers = typeModifierList(broker_, type + 1); }))
        fillList(*ComboBox2, modifiers);
}

void TFrmOptions::Button1Click() {
    if (CheckBox1->isChecked()) {
        const int type = RadioGroup2ItemIndex();
        presets_.UsePresetValues = true;
        presets_.PresetInstitution = ComboBox1->currentText();
        // No choice is stored as "0"; "Kessin Position Assignment", with id 1, is stored as "2".
        presets_.PresetWaitListType = QString::number(type < 0 ? 0 : type + 1);
        presets_.PresetTypeModifier = ComboBox2->currentText();
    } else {
        presets_ = ImportPresets{};
    }
    accept();
}

void TFrmOptions::Button2Click() {
    presets_ = ImportPresets{};
    // Names the base class because a plain reject() would reach the override below, which calls
    // this method again without end.
    QDialog::reject();
}

void TFrmOptions::reject() {
    // Escape and closing the window arrive here, so they discard the presets exactly as "Skip It"
    // does.
    Button2Click();
}

void TFrmOptions::keyPressEvent(QKeyEvent* event) {
    // The buttons are not default buttons (Enter in a list must not close the form), but Enter on
    // a focused button presses it, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (auto* button = qobject_cast<QPushButton*>(focusWidget());
        enter && button && event->modifiers() == Qt::NoModifier) {
        button->click();
        return;
    }
    // Everything else keeps QDialog's handling, including Escape, which leads to reject().
    QDialog::keyPressEvent(event);
}

void TFrmOptions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        // The frame includes the title bar and borders, and move() positions that frame, so the
        // whole window is centred in the screen's available area.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TFrmOptions::setGroupsEnabled(bool enabled) {
    GroupBox2->setEnabled(enabled);
    RadioGroup2->setEnabled(enabled);
    GroupBox3->setEnabled(enabled);
}

// The lists keep their entries; only what was chosen goes.
void TFrmOptions::clearChoices() {
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for the moment and restored afterwards. The unchecking emits a toggle with checked false,
    // which starts no lookup.
    waitListTypes_->setExclusive(false);
    if (QAbstractButton* checked = waitListTypes_->checkedButton())
        checked->setChecked(false);
    waitListTypes_->setExclusive(true);
}
