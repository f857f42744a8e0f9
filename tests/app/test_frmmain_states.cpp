// The enable state of every menu item and tool button, and what is shown, in each of the four
// states of the main window, against the table of the window's design.
#include "test_frmmain_support.h"

#include "RecordsGrid.h"
#include "StatusPanel.h"
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusTipEvent>
#include <QToolBar>

#include <map>

namespace apptest {
namespace {

// Usable means the item is enabled and so is the menu or tool bar around it.
// 'y' usable, '-' not; columns: No file, File open, Run in progress, Run finished.
const std::map<std::string, std::string> kUsable = {
    {"Open1", "y---"},  {"ToolButton1", "y---"}, {"Close1", "-y-y"},          {"ToolButton2", "-y-y"},
    {"Save1", "-y-y"},  {"ToolButton3", "-y-y"}, {"ImporttoTarvik1", "-y-y"}, {"ToolButton4", "-y-y"},
    {"Print1", "-y-y"}, {"Print2", "-y-y"},      {"ToolButton10", "-y-y"},    {"Print4", "-yyy"},
    {"Exit1", "yy-y"},  {"ToolButton5", "yy-y"}, {"ProgramHelp1", "yyyy"},    {"AboutIMPORT1", "yyyy"},
};

// One row of the parameterised test. The column is a position in each string of kUsable, 0 to 3,
// so column 3 picks the last 'y' of "-y-y" and expects that item to be usable. The four flags hold
// what kUsable leaves out. The name becomes the suffix of the test's name, so it must be unique
// and without blanks.
struct StateCase {
    const char* name;
    MainState from; // the state before, for "Print" of the log pane, which a run leaves alone
    MainState state;
    int column;
    bool logPrint;
    bool workArea;
    bool logPane;
    bool headingSort;
};

class StateTableTest : public ::testing::TestWithParam<StateCase> {
protected:
    // The test body builds its window after this call and destroys it before TearDown, so the
    // registry in memory is installed for the window's whole life.
    void SetUp() override { Registry::install(&registry); }
    void TearDown() override { Registry::install(nullptr); }
    MemoryRegistry registry;
};

// An item's own flag says nothing about a disabled menu or tool bar around it, so both are asked.
// The container is found as the action's parent, which ties this check to how the window parents
// its actions.
bool usable(TFrmMain& frm, QAction* action) {
    if (!action->isEnabled())
        return false;
    const QObject* container = action->parent();
    // The two popup menus count as enabled whatever their menu action says, so for their items
    // only the item's own flag decides.
    if (const auto* menu = qobject_cast<const QMenu*>(container))
        return menu->menuAction()->isEnabled() || menu == frm.PopupMenu1 || menu == frm.PopupMenu2;
    if (const auto* bar = qobject_cast<const QToolBar*>(container))
        return bar->isEnabled();
    // An action with any other parent is judged by its own flag alone.
    return true;
}

TEST_P(StateTableTest, EveryControlAsTheTableSays) {
    TFrmMain frm;
    frm.show();
    // Going through the earlier state first shows what the second call changes and what it leaves.
    // RunInProgress reached from FileOpen expects Print3 disabled, but reached from RunFinished
    // expects it enabled.
    frm.applyState(GetParam().from);
    frm.applyState(GetParam().state);
    QCoreApplication::processEvents(); // the splitter places its bar after the event
    EXPECT_EQ(GetParam().state, frm.state());
    // Items are looked up by object name, so renaming one in the window breaks its row here. The
    // ASSERT ends the test before a null action could be used.
    for (const auto& [name, states] : kUsable) {
        auto* action = frm.findChild<QAction*>(QString::fromStdString(name));
        ASSERT_NE(nullptr, action) << name;
        EXPECT_EQ(states[GetParam().column] == 'y', usable(frm, action)) << name;
    }
    EXPECT_EQ(GetParam().logPrint, frm.Print3->isEnabled());
    EXPECT_TRUE(frm.Help1->menuAction()->isEnabled());
    EXPECT_EQ(GetParam().workArea, frm.Panel1->isVisible());
    EXPECT_EQ(GetParam().logPane, frm.Memo1->isVisible());
    // Handle 0 of a QSplitter is always hidden; the bar between the first two panes is handle 1,
    // and it should show only when both panes do.
    EXPECT_EQ(GetParam().logPane && GetParam().workArea, frm.Splitter1->handle(1)->isVisible());
    EXPECT_EQ(GetParam().headingSort, frm.AdvStringGrid1->horizontalHeader()->sectionsClickable());
}

TEST_F(FrmMainTest, SpareHeightGoesToTheGridAndTheLogPaneKeepsItsDraggedHeight) {
    activateConnected();
    // The local reference hides the fixture's method of the same name, hence the explicit this.
    TFrmMain& frm = this->frm();
    frm.show();
    frm.applyState(MainState::RunFinished);
    QCoreApplication::processEvents();
    // QSplitter fits the given sizes to the height it really has, so the heights are read back
    // below instead of being taken as 200 and 150.
    frm.Splitter1->setSizes({200, 150}); // as a drag of the bar leaves it
    const int logHeight = frm.Memo1->height();
    const int gridHeight = frm.AdvStringGrid1->height();
    // The log pane must stay as it was and the grid must grow by exactly 400, so no other part of
    // the window may take a share of the added height.
    frm.resize(frm.width(), frm.height() + 400); // maximised
    QCoreApplication::processEvents();
    EXPECT_EQ(logHeight, frm.Memo1->height());
    EXPECT_EQ(gridHeight + 400, frm.AdvStringGrid1->height());
}

// NoFile and RunInProgress each come twice, from different earlier states, to catch anything left
// over from the state before.
INSTANTIATE_TEST_SUITE_P(States, StateTableTest,
                         ::testing::Values(StateCase{"NoFileAtStart", MainState::NoFile, MainState::NoFile, 0,
                                                     false, false, false, false},
                                           StateCase{"NoFileAfterClose", MainState::RunFinished,
                                                     MainState::NoFile, 0, false, false, false, false},
                                           StateCase{"FileOpen", MainState::NoFile, MainState::FileOpen, 1,
                                                     false, true, false, true},
                                           StateCase{"RunFromFileOpen", MainState::FileOpen,
                                                     MainState::RunInProgress, 2, false, true, true, false},
                                           StateCase{"RunAgainAfterARun", MainState::RunFinished,
                                                     MainState::RunInProgress, 2, true, true, true, false},
                                           StateCase{"RunFinished", MainState::RunInProgress,
                                                     MainState::RunFinished, 3, true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window is only constructed here, not activated. The fixture has already stored the loopback
// address as the user's server, yet the broker still holds BROKERSERVER and 9200 and is not
// connected.
TEST_F(FrmMainTest, TheNewWindowIsReadyToImportWithTheBrokersStoredSettings) {
    EXPECT_EQ("Tarvik - Import Tool", frm().windowTitle().toStdString());
    EXPECT_EQ(kReadyText, frm().statusText().toStdString());
    EXPECT_EQ(MainState::NoFile, frm().state());
    const TRPCBroker& broker = frm().RPCBroker1;
    EXPECT_FALSE(broker.Connected());
    EXPECT_TRUE(broker.KernelLogIn);
    EXPECT_EQ("BROKERSERVER", broker.Server());
    EXPECT_EQ(9200, broker.ListenerPort);
    EXPECT_EQ("0", broker.RpcVersion());
    EXPECT_EQ(lmAVCodes, frm().RPCBroker1.LogIn().Mode);
    EXPECT_FALSE(frm().RPCBroker1.LogIn().PromptDivision);
}

TEST_F(FrmMainTest, MovingOverMenuItemsLeavesTheStatusText) {
    frm().show();
    // A plain QMainWindow answers this event by showing the tip in its status bar, so an empty tip
    // would wipe the ready text.
    QStatusTipEvent hover(QString{}); // what a menu sends for an item without a tip
    QCoreApplication::sendEvent(&frm(), &hover);
    EXPECT_EQ(kReadyText, frm().statusText().toStdString());
    EXPECT_TRUE(frm().StatusBar1->isVisible());
}

TEST_F(FrmMainTest, ProgramHelpOpensTopic10OfTheToolsHelpFile) {
    // Triggering the action, not calling its handler, also covers the connection between the two.
    frm().ProgramHelp1->trigger();
    ASSERT_EQ(1u, help.jumps.size());
    EXPECT_EQ("RQWLIT.hlp", help.jumps[0].file);
    EXPECT_EQ("topic10", help.jumps[0].topic);
}

TEST_F(FrmMainTest, TheAboutBoxShowsItsTextsAndOkClosesIt) {
    std::map<std::string, std::string> texts;
    // The handler is set up before the trigger because the box is modal and holds the trigger call
    // until it closes. The texts are copied out while the box is still open, and the click on OK
    // then lets the test go on.
    onModal("FrmAboutBox", [&](QWidget& about) {
        texts["caption"] = about.windowTitle().toStdString();
        for (const char* name : {"ProductName", "Version", "BldDate", "Patch"})
            texts[name] = child<QLabel>(about, name).text().toStdString();
        child<QPushButton>(about, "OKButton").click();
    });
    frm().AboutIMPORT1->trigger();
    EXPECT_EQ("About Tarvik Import Utility", texts["caption"]);
    EXPECT_EQ("Tarvik Import Utility", texts["ProductName"]);
    EXPECT_EQ("Version 1.0 .3.4", texts["Version"]);
    EXPECT_EQ("Build Date 10.28.2002", texts["BldDate"]);
    EXPECT_EQ("Patch " TARVIK_VERSION, texts["Patch"]);
}

} // namespace
} // namespace apptest
