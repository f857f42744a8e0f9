// Assistive technology: every control a keyboard can reach has a name a sighted user would read
// for it, and Tab walks each window in reading order.
#include "test_frmmain_support.h"

#include "AccessibleNames.h"
#include "UnitFrmOptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QToolBar>

namespace apptest {
namespace {

// "objectName" of each control Tab reaches that has no accessible name.
std::vector<std::string> unnamed(QWidget& window) {
    // isVisibleTo asks whether a control would show along with the window, so controls on hidden
    // panes are not reported.
    std::vector<std::string> list;
    for (QWidget* control : window.findChildren<QWidget*>())
        if (control->focusPolicy() & Qt::TabFocus && control->accessibleName().isEmpty() &&
            control->isVisibleTo(&window))
            list.push_back(control->objectName().toStdString() + " (" + control->metaObject()->className() +
                           ")");
    return list;
}

// The controls Tab visits, from the first, once round.
std::vector<QWidget*> tabChain(QWidget& window) {
    std::vector<QWidget*> chain;
    QWidget* first = nullptr;
    // The focus chain is a ring that also runs through the window itself. The walk ends on coming
    // back to the window or to the first control kept, whichever is met sooner.
    for (QWidget* at = window.nextInFocusChain(); at && at != &window; at = at->nextInFocusChain()) {
        if (at == first)
            break;
        // Tab passes over disabled and hidden controls, so they are left out of the order too.
        if (!(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled() || !at->isVisibleTo(&window))
            continue;
        if (!first)
            first = at;
        chain.push_back(at);
    }
    return chain;
}

TEST_F(FrmMainTest, EveryControlOfTheMainWindowHasAName) {
    activateConnected();
    frm().show();
    nameControls(frm());
    EXPECT_EQ(std::vector<std::string>{}, unnamed(frm()));
    // The toolbar makes this button for the action itself, so it has to be asked for the widget.
    auto* openButton = frm().ToolBar1->widgetForAction(frm().ToolButton1);
    EXPECT_EQ("Open Import File", openButton->accessibleName().toStdString());
}

TEST_F(FrmMainTest, TabWalksTheMainWindowFromTheGridDown) {
    activateConnected();
    frm().show();
    // The handler must be in place before Open1Click, which brings up the options dialog.
    onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
    const QString sample = dir.filePath(QStringLiteral("sample-import.csv"));
    // Works on a copy in the test's own folder, so the shared sample stays as it is.
    ASSERT_TRUE(QFile::copy(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"), sample));
    fileDialogs.opens.push_back(sample);
    frm().Open1Click();
    // The state is set directly; no import is run to reach it.
    frm().applyState(MainState::RunFinished); // the log pane shows
    frm().Find1->trigger();
    nameControls(frm());
    std::vector<std::string> order;
    for (QWidget* control : tabChain(frm()))
        order.push_back(control->accessibleName().toStdString());
    EXPECT_EQ(
        (std::vector<std::string>{"Import entries", "Successful Imports", "Find", "Find previous (Shift+F3)",
                                  "Find next (F3)", "Close the find bar (Esc)"}),
        order);
}

// The dialog is examined inside the handler, while it is open. The results are kept in names and
// order and compared once Open1Click has returned.
TEST_F(FrmMainTest, TheOptionsDialogIsNamedAndTabbedInReadingOrder) {
    activateConnected();
    std::vector<std::string> names;
    std::vector<std::string> order;
    onModal("FrmOptions", [&](QWidget& dialog) {
        auto& options = static_cast<TFrmOptions&>(dialog);
        options.CheckBox1->click(); // the groups can be reached once the box is checked
        nameControls(dialog);
        names = unnamed(dialog);
        // Holds the lowest position reached so far, not just the last one. With tops of 40, 80 and
        // 60 the third control is marked, as 60 is less than 80, and the mark makes the comparison
        // of order fail with that control's name in view. Controls level with each other pass.
        int lastTop = -1;
        for (QWidget* control : tabChain(dialog)) {
            const int top = control->mapTo(&dialog, QPoint(0, 0)).y();
            order.push_back(control->accessibleName().toStdString() +
                            (top < lastTop ? " (above the one before)" : ""));
            lastTop = std::max(lastTop, top);
        }
        options.Button2->click();
    });
    fileDialogs.opens.clear();
    frm().Open1Click();
    EXPECT_EQ(std::vector<std::string>{}, names);
    EXPECT_EQ((std::vector<std::string>{"Use the pre-set field values below", "Institution",
                                        "Kessin Team Assignment", "Kessin Position Assignment",
                                        "Service/Speciality", "Specific Clinic", "Wait List Type Modifier",
                                        "Continue", "Skip It"}),
              order);
}

} // namespace
} // namespace apptest
