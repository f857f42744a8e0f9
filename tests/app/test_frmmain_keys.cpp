// The main window's keys: each reaches its menu item while the item can be used, and none while
// a run has the menus disabled.
#include "test_frmmain_support.h"

#include "MenuShortcuts.h"

#include <QAction>
#include <QFile>
#include <QTest>

namespace apptest {
namespace {


// Presses each menu shortcut in a shown, connected window with a file open and counts how often
// the matching QAction triggers. A KeyCase ties an action's object name to its key, and both
// parameterized tests run over the same list: one with the item enabled, one in the RunInProgress
// state. The fixture's fires() swaps the action's real handlers for a counter, so no dialog opens
// and nothing exits. The last test checks standardShortcuts() without a window.
struct KeyCase {
    const char* name;
    const char* action;
    QKeyCombination key;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in KeyCase's namespace;
// otherwise a failing case would be printed as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.name;
}

class FrmMainKeysTest : public FrmMainTest, public ::testing::WithParamInterface<KeyCase> {
protected:
    void SetUp() override {
        FrmMainTest::SetUp();
        activateConnected();
        frm().show();
        openSampleCopy();
        ASSERT_EQ(MainState::FileOpen, frm().state());
        // Keys reach the active window only.
        frm().activateWindow();
        // Activation is asynchronous, so the keys have to wait for it. A fatal failure in SetUp
        // makes GoogleTest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frm()));
    }

    // Presses the key and tells whether it fired the action; the action's handler is kept out.
    bool fires(const KeyCase& c) {
        auto* action = frm().findChild<QAction*>(QLatin1String(c.action));
        // ASSERT_* needs a void function, hence EXPECT plus an explicit null check here.
        EXPECT_NE(nullptr, action) << c.action;
        if (!action)
            return false;
        // The null receiver and method are wildcards: everything connected to triggered goes,
        // including the window's own handler.
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
        int triggered = 0;
        QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
        QTest::keyClick(frm().AdvStringGrid1, c.key.key(), c.key.keyboardModifiers());
        // Exactly one: Qt triggers neither of two enabled actions sharing a key, so a clash gives
        // 0 and fails too.
        return triggered == 1;
    }
};

TEST_P(FrmMainKeysTest, TheKeyReachesItsItem) {
    const KeyCase& c = GetParam();
    auto* action = frm().findChild<QAction*>(QLatin1String(c.action));
    ASSERT_NE(nullptr, action);
    action->setEnabled(true); // Open is disabled with a file open
    EXPECT_TRUE(fires(c));
}

TEST_P(FrmMainKeysTest, NoKeyReachesAnItemWhileARunHasTheMenusDisabled) {
    const KeyCase& c = GetParam();
    frm().applyState(MainState::RunInProgress);
    const bool helpKey = std::string(c.action) == "ProgramHelp1";
    EXPECT_EQ(helpKey, fires(c)); // the Help menu stays usable during a run
}

INSTANTIATE_TEST_SUITE_P(MenuItems, FrmMainKeysTest,
                         ::testing::Values(KeyCase{"Open", "Open1", Qt::CTRL | Qt::Key_O},
                                           KeyCase{"Save", "Save1", Qt::CTRL | Qt::Key_S},
                                           KeyCase{"Close", "Close1", Qt::CTRL | Qt::Key_W},
                                           KeyCase{"Exit", "Exit1", Qt::CTRL | Qt::Key_Q},
                                           KeyCase{"Print", "Print2", Qt::CTRL | Qt::Key_P},
                                           KeyCase{"Import", "ImporttoTarvik1", Qt::CTRL | Qt::Key_I},
                                           KeyCase{"ProgramHelp", "ProgramHelp1",
                                                   QKeyCombination(Qt::Key_F1)},
                                           KeyCase{"Undo", "Undo1", Qt::CTRL | Qt::Key_Z},
                                           KeyCase{"Redo", "Redo1", Qt::CTRL | Qt::Key_Y},
                                           KeyCase{"Find", "Find1", Qt::CTRL | Qt::Key_F}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuShortcuts, ThePlatformsKeysComeFirstAndTheDocumentedKeyIsAlwaysThere) {
    const QList<QKeySequence> close =
        standardShortcuts(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_FALSE(close.isEmpty());
    EXPECT_TRUE(close.contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
    // Where the platform's own Close keys already include Ctrl+W, adding the documented key must
    // not list it twice.
    EXPECT_EQ(1, close.count(QKeySequence(Qt::CTRL | Qt::Key_W)));
    // UnknownKey has no platform bindings, which leaves the documented key alone in the list.
    const QList<QKeySequence> none =
        standardShortcuts(QKeySequence::UnknownKey, QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_I)}, none);
}

} // namespace
} // namespace apptest
