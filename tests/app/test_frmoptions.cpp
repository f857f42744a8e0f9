// The import options dialog against the simulated host: its lists as the host gives them, the
// failures of its lookups, and what it hands over.
#include "../host/test_simulatedhost_support.h"
#include "../support/LoopbackHost.h"

#include "Trpcb.h"
#include "UnitFrmOptions.h"

#include <QApplication>
#include <QKeyEvent>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <functional>
#include <ostream>

// Builds TFrmOptions on a broker signed on to an in-process host, works its widgets as a user
// would, and reads back the lists, the enabled state and presets(). The fixture connects and opens
// the context first, because building the form already looks up the institutions; clicking a type
// later looks up its modifiers over the same connection. A fault must therefore be set before the
// step whose lookup it is to break. PrintTo lets gtest print presets readably when a comparison
// fails.
void PrintTo(const ImportPresets& presets, std::ostream* out) {
    *out << "{" << presets.UsePresetValues << ", \"" << presets.PresetInstitution.toStdString() << "\", \""
         << presets.PresetWaitListType.toStdString() << "\", \"" << presets.PresetTypeModifier.toStdString()
         << "\"}";
}

namespace {

using hosttest::kContext;
using hosttest::kOne;
using tarvikhost::ReplyFault;
using tarviktest::aimAtLoopback;

// The one message expected for every fault kind; the "lookup broken" text given to the host does
// not appear in it.
const char kFailed[] = "connection to server failed";

// Copies the entries in index order, so comparing the result checks order and duplicates as well
// as content.
QStringList itemsOf(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

// Finds a type's radio button by its object name, counting from 0. The preset value is one higher:
// index 0 hands over "1" and index 3 hands over "4".
QRadioButton& typeChoice(TFrmOptions& form, int index) {
    auto* choice = form.RadioGroup2->findChild<QRadioButton*>(QStringLiteral("RadioGroup2Item%1").arg(index));
    EXPECT_NE(nullptr, choice);
    return *choice;
}

// A signed-on broker with the wait-list context open on the test seed's host.
class FrmOptionsTest : public hosttest::NetworkHostFixture {
protected:
    // The order matters: the base class starts the host, whose port the broker is then aimed at,
    // and the context can be opened only on a live connection.
    void SetUp() override {
        NetworkHostFixture::SetUp();
        aimAtLoopback(broker, host->server().port(), kOne.access, kOne.verify);
        broker.setConnected(true);
        ASSERT_TRUE(broker.Connected()) << broker.LastError;
        ASSERT_TRUE(broker.CreateContext(kContext));
    }
    // The broker disconnects while the host is still there to answer, before the base class takes
    // it down.
    void TearDown() override {
        broker.setConnected(false);
        NetworkHostFixture::TearDown();
    }

    void fault(const std::string& procedure, ReplyFault::Kind kind) {
        ReplyFault replyFault;
        replyFault.kind = kind;
        replyFault.text = "lookup broken";
        host->server().setProcedureFault(procedure, replyFault);
    }

    // Held by the fixture so that it outlives each form, which a test builds on it as a local
    // variable.
    TRPCBroker broker;
};

TEST_F(FrmOptionsTest, OpensWithTheHostsInstitutionsNothingChosenAndTheGroupsDisabled) {
    TFrmOptions form(broker);
    EXPECT_EQ((QStringList{"HOME HOSPITAL", "NORTH HOSPITAL"}), itemsOf(*form.ComboBox1));
    EXPECT_EQ(-1, form.ComboBox1->currentIndex());
    ASSERT_EQ(3, form.ListBox1->count()); // the reply lines as they came, line 0 included
    EXPECT_EQ("HOME HOSPITAL^600", form.ListBox1->item(1)->text());
    EXPECT_TRUE(form.ListBox1->isHidden());
    EXPECT_EQ(0, form.ComboBox2->count());
    EXPECT_EQ(-1, form.RadioGroup2ItemIndex());
    EXPECT_FALSE(form.GroupBox2->isEnabled());
    EXPECT_FALSE(form.RadioGroup2->isEnabled());
    EXPECT_FALSE(form.GroupBox3->isEnabled());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_EQ("Import Options", form.windowTitle());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dialogs.texts.empty());

    form.CheckBox1->click();
    EXPECT_TRUE(form.GroupBox2->isEnabled());
    EXPECT_TRUE(form.RadioGroup2->isEnabled());
    EXPECT_TRUE(form.GroupBox3->isEnabled());
}

// One key press on one button. The name becomes part of the gtest test name, so it may hold only
// letters, digits and underscores.
struct EnterCase {
    const char* name;
    const char* button;
    int key;
    bool presetsUsed;
};

class FrmOptionsEnterTest : public FrmOptionsTest, public ::testing::WithParamInterface<EnterCase> {};

// Enter on the focused button presses it, as Space does; Enter elsewhere presses nothing.
TEST_P(FrmOptionsEnterTest, EnterPressesTheFocusedButton) {
    TFrmOptions form(broker);
    // The form must be shown first, since the later check that it is no longer visible would
    // otherwise pass without any key press.
    form.show();
    form.activateWindow();
    // Checking the box is what tells the two buttons apart: Button1 then hands over
    // UsePresetValues as true, while Button2 still gives false.
    form.CheckBox1->click();
    auto* button = form.findChild<QPushButton*>(QLatin1String(GetParam().button));
    ASSERT_NE(nullptr, button);
    button->setFocus();
    QKeyEvent enter(QEvent::KeyPress, GetParam().key, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(GetParam().presetsUsed, form.presets().UsePresetValues);
}

// Qt reports the main Enter key as Key_Return and the keypad's as Key_Enter, so both codes are
// tried.
INSTANTIATE_TEST_SUITE_P(Buttons, FrmOptionsEnterTest,
                         ::testing::Values(EnterCase{"ContinueReturn", "Button1", Qt::Key_Return, true},
                                           EnterCase{"ContinueKeypadEnter", "Button1", Qt::Key_Enter, true},
                                           EnterCase{"SkipItReturn", "Button2", Qt::Key_Return, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A QDialog normally answers Enter by pressing its default button, and a key that a child ignores
// travels up to the dialog. This guards against a key press in the list closing the form half
// filled.
TEST_F(FrmOptionsTest, EnterInTheInstitutionListDoesNotCloseTheForm) {
    TFrmOptions form(broker);
    form.show();
    form.CheckBox1->click();
    form.ComboBox1->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form.ComboBox1, &enter);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FrmOptionsTest, TheWholeExplanationShowsAboveTheCheckBox) {
    TFrmOptions form(broker);
    form.show();
    // Lets the pending layout and show events run, so that the sizes and positions read below are
    // the final ones.
    QCoreApplication::processEvents();
    QLabel& label = *form.RTFLabel1;
    // heightForWidth gives the height the wrapped text needs at the label's present width, so a
    // smaller label would cut off its last lines.
    EXPECT_GE(label.height(), label.heightForWidth(label.width()));
    // Both rectangles are mapped to the form's coordinates, because positions relative to
    // different parents could not be compared.
    const QRect labelArea(label.mapTo(&form, QPoint(0, 0)), label.size());
    const QRect boxArea(form.CheckBox1->mapTo(&form, QPoint(0, 0)), form.CheckBox1->size());
    EXPECT_FALSE(labelArea.intersects(boxArea));
    for (QWidget* part : {static_cast<QWidget*>(form.Button1), static_cast<QWidget*>(form.Button2)})
        EXPECT_TRUE(form.rect().contains(QRect(part->mapTo(&form, QPoint(0, 0)), part->size())));
}

TEST_F(FrmOptionsTest, TheDemoHostsInstitutionsAreListedInReplyOrder) {
    // Swaps the fixture's host for one with the demo seed. The broker lets go of the old host
    // before it is destroyed, and is aimed again because the new host listens on a port of its
    // own.
    broker.setConnected(false);
    host.reset();
    start(hosttest::demoSeedPath());
    ASSERT_TRUE(host->server().listen("127.0.0.1", 0));
    aimAtLoopback(broker, host->server().port(), "DEMO1234", "DEMO1234!");
    broker.setConnected(true);
    ASSERT_TRUE(broker.Connected()) << broker.LastError;
    ASSERT_TRUE(broker.CreateContext(kContext));

    TFrmOptions form(broker);
    QStringList expected;
    for (const auto& institution : host->seed().institutions)
        expected << QString::fromStdString(institution.name);
    // Without this check, an empty seed and an empty list would compare equal and the test would
    // prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(expected, itemsOf(*form.ComboBox1));
}

struct ModifierCase {
    const char* name;
    int typeIndex;
    QStringList modifiers;
};

class FrmOptionsModifierTest : public FrmOptionsTest, public ::testing::WithParamInterface<ModifierCase> {};

TEST_P(FrmOptionsModifierTest, EachTypeListsItsModifiersAsTheHostGivesThem) {
    TFrmOptions form(broker);
    form.CheckBox1->click();
    // The click itself runs the lookup, so the modifier list can be read on the next lines without
    // waiting.
    typeChoice(form, GetParam().typeIndex).click();
    EXPECT_EQ(GetParam().typeIndex, form.RadioGroup2ItemIndex());
    EXPECT_EQ(GetParam().modifiers, itemsOf(*form.ComboBox2));
    EXPECT_EQ(-1, form.ComboBox2->currentIndex());
    EXPECT_TRUE(dialogs.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Types, FrmOptionsModifierTest,
                         ::testing::Values(ModifierCase{"Team", 0, {"RED TEAM", "BLUE TEAM"}},
                                           ModifierCase{"Position", 1, {"RED DOCTOR"}},
                                           ModifierCase{"Service", 2, {"CARDIOLOGY"}},
                                           ModifierCase{"Clinic", 3, {"EYE CLINIC", "SKIN CLINIC"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrmOptionsTest, AnotherTypeEmptiesTheModifierListAndFillsItFromItsOwnLookup) {
    TFrmOptions form(broker);
    form.CheckBox1->click();
    typeChoice(form, 0).click();
    // Index 1 is also valid in the clinic list that follows, so a selection carried over by
    // position would show up as something other than -1.
    form.ComboBox2->setCurrentIndex(1);
    ASSERT_EQ("BLUE TEAM", form.ComboBox2->currentText());

    typeChoice(form, 3).click();
    EXPECT_EQ((QStringList{"EYE CLINIC", "SKIN CLINIC"}), itemsOf(*form.ComboBox2));
    EXPECT_EQ(-1, form.ComboBox2->currentIndex());
    // Still one connection after the institution lookup and two modifier lookups, so changing the
    // type does not sign on again.
    EXPECT_EQ(1, host->server().connectionCount());
}

struct LookupFailureCase {
    const char* name;
    ReplyFault::Kind kind;
};

class FrmOptionsFailureTest : public FrmOptionsTest,
                              public ::testing::WithParamInterface<LookupFailureCase> {};

TEST_P(FrmOptionsFailureTest, AFailingInstitutionLookupIsShownAndLeavesTheListEmpty) {
    // Set before the form is built, because the constructor makes this lookup. The form must still
    // come up, with even the hidden list of raw lines empty.
    fault("RQ W/L RETRIVE INSTITUTION(#4)", GetParam().kind);
    TFrmOptions form(broker);
    EXPECT_EQ(std::vector<std::string>{kFailed}, dialogs.texts);
    EXPECT_EQ(0, form.ComboBox1->count());
    EXPECT_EQ(0, form.ListBox1->count());
    EXPECT_FALSE(form.GroupBox2->isEnabled());
}

TEST_P(FrmOptionsFailureTest, AFailingModifierLookupIsShownAndLeavesTheListEmpty) {
    TFrmOptions form(broker);
    form.CheckBox1->click();
    typeChoice(form, 1).click();
    // The position type leaves one entry, RED DOCTOR. The later count of 0 therefore shows that a
    // failed lookup removes the old type's entries rather than leaving them beside the new type.
    ASSERT_EQ(1, form.ComboBox2->count());

    fault("RQ W/L RETRIVE SER/SP(409.31)", GetParam().kind);
    typeChoice(form, 2).click();
    EXPECT_EQ(std::vector<std::string>{kFailed}, dialogs.texts);
    EXPECT_EQ(0, form.ComboBox2->count());
    // The failure empties the list but does not take back the type the user clicked.
    EXPECT_EQ(2, form.RadioGroup2ItemIndex());
}

INSTANTIATE_TEST_SUITE_P(Faults, FrmOptionsFailureTest,
                         ::testing::Values(LookupFailureCase{"Refused", ReplyFault::Kind::Refuse},
                                           LookupFailureCase{"MError", ReplyFault::Kind::MError},
                                           LookupFailureCase{"ClosedMidReply",
                                                             ReplyFault::Kind::CloseMidReply},
                                           LookupFailureCase{"Reset", ReplyFault::Kind::Reset}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the user does in the shown dialog, ending with the button that closes it.
struct HandOverCase {
    const char* name;
    std::function<void(TFrmOptions&)> actions;
    // An empty initializer stands for the default presets, the result expected when the dialog is
    // skipped or the box is unchecked.
    ImportPresets expected;
};

// Follows the order the form needs: the check box enables the groups, and the type must be clicked
// before a modifier is picked because that click fills ComboBox2. On the test seed this gives
// NORTH HOSPITAL, type "1" and BLUE TEAM.
void chooseAll(TFrmOptions& form) {
    form.CheckBox1->click();
    form.ComboBox1->setCurrentIndex(1);
    typeChoice(form, 0).click();
    form.ComboBox2->setCurrentIndex(1);
}

class FrmOptionsHandOverTest : public FrmOptionsTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(FrmOptionsHandOverTest, TheDialogHandsOverWhatWasChosenWhenChecked) {
    TFrmOptions form(broker);
    bool shownModal = false;
    bool closedByButton = false;
    // exec() blocks until the dialog closes, so the actions are queued first and run from the
    // dialog's own event loop.
    QTimer::singleShot(0, [&] {
        shownModal = QApplication::activeModalWidget() == &form;
        if (shownModal)
            GetParam().actions(form);
        closedByButton = !form.isVisible();
        // If the actions did not close the dialog, it is closed here so that exec() returns and
        // the test fails on closedByButton instead of hanging.
        if (!closedByButton)
            form.done(QDialog::Rejected);
    });
    form.exec();
    EXPECT_TRUE(shownModal);
    EXPECT_TRUE(closedByButton);
    EXPECT_EQ(GetParam().expected, form.presets());
}

INSTANTIATE_TEST_SUITE_P(Choices, FrmOptionsHandOverTest,
                         ::testing::Values(HandOverCase{"ContinueWithAllChosen",
                                                        [](TFrmOptions& f) {
                                                            chooseAll(f);
                                                            f.Button1->click();
                                                        },
                                                        {true, "NORTH HOSPITAL", "1", "BLUE TEAM"}},
                                           HandOverCase{"ContinueWithOnlyTheType",
                                                        [](TFrmOptions& f) {
                                                            f.CheckBox1->click();
                                                            typeChoice(f, 3).click();
                                                            f.Button1->click();
                                                        },
                                                        {true, "", "4", ""}},
                                           HandOverCase{"ContinueWithNothingChosen",
                                                        [](TFrmOptions& f) {
                                                            // With no type clicked the item index is -1, and one
                                                            // higher gives the "0" expected here.
                                                            f.CheckBox1->click();
                                                            f.Button1->click();
                                                        },
                                                        {true, "", "0", ""}},
                                           HandOverCase{"ContinueAfterUnchecking",
                                                        [](TFrmOptions& f) {
                                                            chooseAll(f);
                                                            f.CheckBox1->click();
                                                            f.Button1->click();
                                                        },
                                                        {}},
                                           HandOverCase{"CheckedAgainHandsOverOnlyWhatIsChosenAnew",
                                                        [](TFrmOptions& f) {
                                                            chooseAll(f);
                                                            // Unchecking clears the choices and checking again
                                                            // does not bring them back. Only the institution
                                                            // picked afterwards is handed over, with type "0"
                                                            // and no modifier in place of "1" and BLUE TEAM.
                                                            f.CheckBox1->click();
                                                            f.CheckBox1->click();
                                                            f.ComboBox1->setCurrentIndex(0);
                                                            f.Button1->click();
                                                        },
                                                        {true, "HOME HOSPITAL", "0", ""}},
                                           HandOverCase{"SkipItAfterChoosing",
                                                        [](TFrmOptions& f) {
                                                            chooseAll(f);
                                                            f.Button2->click();
                                                        },
                                                        {}},
                                           HandOverCase{"EscapeActsAsSkipIt",
                                                        [](TFrmOptions& f) {
                                                            chooseAll(f);
                                                            // QDialog turns the Escape key into reject(), so
                                                            // calling it directly takes the same path as the
                                                            // key.
                                                            f.reject();
                                                        },
                                                        {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrmOptionsTest, UncheckingKeepsTheListsEntriesButClearsEveryChoice) {
    TFrmOptions form(broker);
    chooseAll(form);
    form.CheckBox1->click();
    EXPECT_EQ(-1, form.ComboBox1->currentIndex());
    EXPECT_EQ(-1, form.ComboBox2->currentIndex());
    EXPECT_EQ(-1, form.RadioGroup2ItemIndex());
    EXPECT_EQ(2, form.ComboBox1->count());
    // The two teams stay listed although no type is selected any more, so a filled modifier list
    // does not mean that a type is chosen.
    EXPECT_EQ(2, form.ComboBox2->count());
    EXPECT_FALSE(form.GroupBox3->isEnabled());
}

} // namespace
