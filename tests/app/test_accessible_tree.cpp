// What a screen reader gets: the accessible tree of each window read through Qt's own QAccessible
// interfaces (what the platform's bridge hands on), with the role and name of every node.
#include "test_frmmain_support.h"

#include "AccessibleNames.h"
#include "FindBar.h"
#include "Help.h"
#include "Loginfrm.h"
#include "Rpcconf1.h"
#include "SelDiv.h"
#include "UnitFrmOptions.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

namespace apptest {
namespace {

// The roles a reader announces by name: a node of these without a name is read as "button",
// "edit", "list" with nothing to tell which.
bool needsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::Table:
    case QAccessible::ToolBar:
    case QAccessible::Graphic:
    case QAccessible::Document:
    case QAccessible::Heading:
    case QAccessible::ColumnHeader:
        return true;
    default:
        return false;
    }
}

struct Node {
    QAccessible::Role role;
    std::string name;
};

// The tree below node, depth first. Table cells are left out (an empty cell has no name); with
// shownOnly, so is a widget hidden in its window and what lies below it.
void collect(QAccessibleInterface* node, QWidget& window, std::vector<Node>& nodes, bool shownOnly) {
    if (!node || !node->isValid())
        return;
    if (auto* widget = qobject_cast<QWidget*>(node->object());
        shownOnly && widget && widget != &window && !widget->isVisibleTo(&window))
        return;
    if (node->role() == QAccessible::Cell)
        return;
    nodes.push_back({node->role(), node->text(QAccessible::Name).toStdString()});
    for (int i = 0; i < node->childCount(); ++i)
        collect(node->child(i), window, nodes, shownOnly);
}

// What a reader reads of the window; with everything, also its hidden widgets, which the
// platform's bridge still hands on.
std::vector<Node> treeOf(QWidget& window, bool everything = false) {
    std::vector<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(&window), window, nodes, !everything);
    return nodes;
}

// "role" of each node that needs a name and has none.
std::vector<std::string> unnamed(const std::vector<Node>& nodes) {
    std::vector<std::string> list;
    for (const Node& node : nodes)
        if (needsName(node.role) && node.name.empty())
            list.push_back(std::to_string(int(node.role)));
    return list;
}

bool holds(const std::vector<Node>& nodes, QAccessible::Role role, const std::string& name) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const Node& node) { return node.role == role && node.name == name; });
}

TEST_F(FrmMainTest, TheMainWindowReadsEveryControlByNameAndTheSignOnByItsValues) {
    activateConnected();
    frm().show();
    openSampleCopy();
    frm().applyState(MainState::RunFinished); // the log pane shows
    frm().Find1->trigger();
    frm()
        .FindBar1->findChild<QLineEdit*>(QStringLiteral("edtFind"))
        ->setText(QStringLiteral("x")); // its clear button shows
    nameControls(frm());                // as the program names every window when it is first shown
    const std::vector<Node> nodes = treeOf(frm());
    EXPECT_EQ(std::vector<std::string>{}, unnamed(nodes));
    for (const char* name : {"Open Import File", "Check Entries", "Exit Import Tool",
                             "Clear the text to find", "Import entries", "Successful Imports"})
        EXPECT_TRUE(holds(nodes, QAccessible::PushButton, name) || holds(nodes, QAccessible::Table, name) ||
                    holds(nodes, QAccessible::EditableText, name))
            << name;
    EXPECT_TRUE(holds(nodes, QAccessible::ToolBar, "Tool bar"));
    // The signed-on field reads who and where, not a caption.
    const std::string signedOn = frm().lblSignedOn->text().toStdString();
    EXPECT_NE(std::string::npos, signedOn.find(" on 127.0.0.1:")) << signedOn;
    EXPECT_TRUE(holds(nodes, QAccessible::StaticText, signedOn));
    // The status text is read as it is shown.
    EXPECT_TRUE(holds(nodes, QAccessible::StaticText, frm().statusText().toStdString()));
}

TEST_F(FrmMainTest, TheOptionsDialogHidesTheHostsRawReplyLines) {
    activateConnected();
    std::vector<Node> nodes;
    onModal("FrmOptions", [&](QWidget& dialog) {
        nameControls(dialog);
        nodes = treeOf(dialog, true);
        static_cast<TFrmOptions&>(dialog).Button2->click();
    });
    fileDialogs.opens.clear();
    frm().Open1Click();
    ASSERT_FALSE(nodes.empty());
    EXPECT_EQ(std::vector<std::string>{}, unnamed(nodes));
    // The raw lines ("2", "HOME HOSPITAL^600") are nowhere; the lists' own entries are.
    for (const Node& node : nodes)
        EXPECT_EQ(std::string::npos, node.name.find('^')) << node.name;
    EXPECT_TRUE(holds(nodes, QAccessible::ListItem, "HOME HOSPITAL"));
    EXPECT_TRUE(holds(nodes, QAccessible::ComboBox, "Institution"));
}

TEST_F(FrmMainTest, TheSignOnWindowNamesItsCodeFieldsAndItsIntroduction) {
    TfrmSignon signOn;
    nameControls(signOn);
    const std::vector<Node> nodes = treeOf(signOn);
    EXPECT_EQ(std::vector<std::string>{}, unnamed(nodes));
    EXPECT_TRUE(holds(nodes, QAccessible::EditableText, "Access Code"));
    EXPECT_TRUE(holds(nodes, QAccessible::EditableText, "Verify Code"));
    const auto intro = std::find_if(nodes.begin(), nodes.end(),
                                    [](const Node& node) { return node.name == "Introduction"; });
    EXPECT_NE(nodes.end(), intro);
}

TEST_F(FrmMainTest, ConnectToAndSelectDivisionNameEveryControl) {
    std::vector<Node> connectTo;
    onModal("rpcConfig", [&](QWidget& dialog) {
        nameControls(dialog);
        connectTo = treeOf(dialog);
        child<QPushButton>(dialog, "btnCancel").click();
    });
    std::string server, port;
    ChooseServer(server, port);
    ASSERT_FALSE(connectTo.empty());
    EXPECT_EQ(std::vector<std::string>{}, unnamed(connectTo));
    EXPECT_TRUE(holds(connectTo, QAccessible::PushButton, "Edit"));

    DivisionLines() = {"2", "1^TARVIK MAIN^500^1", "2^TARVIK NORTH^512"};
    TSelDivForm divisions;
    nameControls(divisions);
    const std::vector<Node> nodes = treeOf(divisions);
    EXPECT_EQ(std::vector<std::string>{}, unnamed(nodes));
    EXPECT_TRUE(holds(nodes, QAccessible::List, "Division"));
    DivisionLines().clear();
}

// A page of headings and paragraphs, which a reader lists and jumps between.
TEST(HelpWindow, ReadsAsADocumentWithHeadings) {
    HtmlHelp help({QStringLiteral(TARVIK_SOURCE_DIR "/desktop/help")});
    help.showTopic("RQWLIT.hlp", "topic10");
    ASSERT_NE(nullptr, help.window());
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(help.window());
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(QAccessible::Document, page->role());
    EXPECT_EQ("Tarvik - Import Tool: user guide", page->text(QAccessible::Name).toStdString());
    std::vector<std::string> headings;
    int paragraphs = 0;
    for (int i = 0; i < page->childCount(); ++i) {
        QAccessibleInterface* block = page->child(i);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(page, block->parent());
        EXPECT_EQ(i, page->indexOfChild(block));
        if (block->role() == QAccessible::Heading)
            headings.push_back(block->text(QAccessible::Name).toStdString());
        paragraphs += block->role() == QAccessible::Paragraph;
    }
    ASSERT_GE(headings.size(), 3u);
    EXPECT_EQ("Tarvik - Import Tool", headings[0]);
    EXPECT_EQ("Connect and sign on", headings[1]);
    EXPECT_GT(paragraphs, 3);
    help.window()->close();
}

} // namespace
} // namespace apptest
