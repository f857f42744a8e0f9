// Help files as HTML pages in a help window of our own.
#include "../servers/test_modal_support.h"
#include "../support/RecordingDialogs.h"

#include "Dialogs.h"
#include "Help.h"
#include "ScreenFit.h"

#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

using tarviktest::RecordingDialogs;

// Runs help topics and contexts against pages written into a temporary folder, with the message
// dialogs recorded instead of shown. Most tests write a page, build an HtmlHelp on a folder and
// ask for a topic or context; they then look at the window it opened or at the recorded texts. The
// recorder is installed through a static call, so SetUp and TearDown must stay paired: a later
// test would otherwise report to a destroyed object.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        Dialogs::install(&dialogs);
    }
    void TearDown() override { Dialogs::install(nullptr); }
    void page(const QString& name, const QByteArray& html) {
        QFile file(dir.filePath(name));
        // A failed ASSERT leaves this helper alone; the calling test is marked failed but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    }

    QTemporaryDir dir;
    RecordingDialogs dialogs;
};

TEST_F(HelpTest, AMissingFileIsReportedByNameAndNothingOpens) {
    HtmlHelp help({dir.path()});
    help.showTopic("RQWLIT.hlp", "topic10");
    // Comparing the whole list also proves that the message came exactly once.
    EXPECT_EQ(std::vector<std::string>{"Cannot find the help file RQWLIT.hlp."}, dialogs.texts);
    EXPECT_EQ(nullptr, help.window());
}

TEST_F(HelpTest, TheWindowFitsTheScreenAndEscClosesIt) {
    page("RQWLIT.html", "<html><body>Hi</body></html>");
    HtmlHelp help({dir.path()});
    help.showTopic("RQWLIT.hlp", "topic10");
    QTextBrowser* window = help.window();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
    // The key event is delivered before keyClick returns, so the visibility can be checked on the
    // next line without running the event loop.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// A window of a size and place that another screen allowed, fitted to this one.
struct FitCase {
    const char* name;
    QRect before; // relative to the screen's available area
    bool unchanged;
};

class KeepOnScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(KeepOnScreen, TheWholeFrameEndsUpInsideTheAvailableArea) {
    QWidget window;
    const QRect area = window.screen()->availableGeometry();
    // The cases count from the corner of the available area, which need not be 0,0 when a panel or
    // taskbar takes up an edge.
    const QRect before = GetParam().before.translated(area.topLeft());
    window.setGeometry(before);
    keepOnScreen(window);
    // geometry() leaves out the window frame, so the check adds 16 to the width and 40 to the
    // height: the 300x200 window of the Fits case must have 316x240 free from its top left corner.
    const QRect framed = window.geometry().adjusted(0, 0, 16, 40); // the room left for a frame
    EXPECT_TRUE(area.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                       << framed.height();
    if (GetParam().unchanged)
        EXPECT_EQ(before, window.geometry());
    else
        EXPECT_NE(before, window.geometry());
}

INSTANTIATE_TEST_SUITE_P(Places, KeepOnScreen,
                         ::testing::Values(FitCase{"Fits", QRect(10, 10, 300, 200), true},
                                           FitCase{"TallerThanTheScreen", QRect(0, 0, 300, 3000), false},
                                           FitCase{"PastTheBottomRight", QRect(4000, 3000, 300, 200), false},
                                           FitCase{"PastTheTopLeft", QRect(-900, -700, 300, 200), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HelpTest, ABareNameOpensItsPageAtTheTopic) {
    page("RQWLIT.html",
         "<html><head><title>Guide</title></head><body><a name=\"topic10\"></a>Hi</body></html>");
    HtmlHelp help({dir.path()});
    help.showTopic("RQWLIT.hlp", "topic10");
    ASSERT_NE(nullptr, help.window());
    EXPECT_TRUE(dialogs.texts.empty());
    // The source address carries the topic as its fragment, so both sides are compared without it
    // and the fragment is checked by itself.
    EXPECT_EQ(QUrl::fromLocalFile(dir.filePath("RQWLIT.html")).toString(QUrl::RemoveFragment),
              help.window()->source().toString(QUrl::RemoveFragment));
    EXPECT_EQ("topic10", help.window()->source().fragment());
    EXPECT_EQ("Guide", help.window()->windowTitle());
    EXPECT_TRUE(help.window()->isVisible());
}

TEST_F(HelpTest, AFolderWrittenWithBackslashesNamesTheContextsPage) {
    page("hobrel.html", "<html><body><a name=\"context4\"></a>Servers</body></html>");
    // This folder holds no page, so the page can be found only through the path written in front
    // of the file name.
    HtmlHelp help({"/nowhere"});
    help.showContext((dir.path() + "\\hobrel.hlp").toStdString(), 4);
    ASSERT_NE(nullptr, help.window());
    EXPECT_EQ("context4", help.window()->source().fragment());
}

TEST_F(HelpTest, ABrokerDirectoryWithoutTheFileIsReported) {
    HtmlHelp help({dir.path()});
    help.showContext("\\hobrel.hlp", 4);
    // The message repeats the name as the caller gave it, backslash included.
    EXPECT_EQ(std::vector<std::string>{"Cannot find the help file \\hobrel.hlp."}, dialogs.texts);
}

TEST_F(HelpTest, HelpFromAModalDialogBelongsToItSoItIsNotBlocked) {
    page("hobrel.html", "<html><body><a name=\"context4\"></a>Servers</body></html>");
    HtmlHelp help({dir.path()});
    QDialog dialog;
    dialog.setObjectName("modal");
    QWidget* owner = nullptr;
    // The handler has to be registered before exec(), which does not return until the dialog is
    // closed.
    modaltest::onModal("modal", [&](QWidget& modal) {
        help.showContext("hobrel.hlp", 4);
        owner = help.window()->parentWidget();
        modal.close();
    });
    dialog.exec();
    EXPECT_EQ(&dialog, owner);
    // The parent keeps a modal dialog from blocking the help; the window must still be a top-level
    // one and not a widget laid inside the dialog.
    EXPECT_TRUE(help.window()->isWindow());
}

TEST(ShippedHelp, ThePagesHoldTheirTopicAndContext) {
    HtmlHelp help({TARVIK_SOURCE_DIR "/desktop/help"});
    // std::pair deduces const char* for both members, which gives the two entries one type
    // although their texts differ in length.
    for (const auto& [file, anchor] :
         {std::pair{"RQWLIT.hlp", "name=\"topic10\""}, std::pair{"hobrel.hlp", "name=\"context4\""}}) {
        QFile page(help.pageOf(file));
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << file;
        EXPECT_TRUE(page.readAll().contains(anchor)) << file;
    }
}

} // namespace
