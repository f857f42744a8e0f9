// What the main window takes from outside and keeps for the next run: the command line's file,
// a dropped file, the recent files, the title, the window's place and the last folder, and the
// status bar's who and where. Settings live in the fixture's memory registry, so a second window
// in one test is the next run.
#include "test_frmmain_support.h"

#include "RecentFiles.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "SelDiv.h"
#include "SignOnField.h"
#include "TorvoLogin.h"

#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QUrl>

#include <stdexcept>

namespace apptest {
namespace {

// Opens files through the menu, the recent list, the command line and drops, then checks what the
// window shows and what a later window finds again. Destroying the window with window.reset() and
// calling activateConnected() again plays the next run. Answers to dialogs are queued in the
// fixture before the step that needs them, because a modal dialog blocks inside that step.
// FailingOnceDialogs wraps the fixture's message boxes to let an exception out of a handler, and
// the SignedOnText cases at the end check the status text without a window.
class FrmMainRememberedTest : public FrmMainTest {
protected:
    // An import file of one record in the fixture's folder.
    QString file(const QString& name) {
        const QString path = dir.filePath(name);
        // The QFile closes when it goes out of scope, so the record is on disk before a caller
        // opens the path.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("ALPHA,HOME HOSPITAL,1,RED TEAM,,\n");
        return path;
    }
    // Call this before the step that opens the file: the handler registered here presses the
    // button once the options dialog is up.
    void skipOptions() {
        onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
    }
    // A failed ASSERT leaves this helper but not the calling test, which goes on with its next
    // line.
    void openWithDialog(const QString& path) {
        skipOptions();
        fileDialogs.opens.push_back(path);
        frm().Open1Click();
        ASSERT_EQ(path, frm().fileName());
    }
    // Meant for a file without changes; with unsaved work an answer to the question must be queued
    // first, as the title test does with Discard.
    void closeFile() {
        frm().Close1Click();
        ASSERT_EQ(MainState::NoFile, frm().state());
    }
    // Lets posted work (a queued open) run; the options dialog it shows is answered by skipOptions.
    void settle() {
        // More than one pass, since work run in one pass can post further work.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    QStringList recentMenu() {
        auto* menu = frm().findChild<QMenu*>(QStringLiteral("RecentFiles1"));
        EXPECT_NE(nullptr, menu);
        // Stands in for the user opening the menu, so whatever the window does on this signal is
        // done before the actions are read.
        emit menu->aboutToShow();
        QStringList items;
        for (QAction* action : menu->actions())
            items << action->text();
        return items;
    }
    void drop(const QList<QUrl>& urls, bool* accepted) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frm(), &enter);
        *accepted = enter.isAccepted();
        // Sent even when the enter event was refused, which a real drag would not do. This way the
        // tests also see that a refused drop opens nothing; accepted reports on the enter event
        // alone.
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&frm(), &dropped);
    }
};

TEST_F(FrmMainRememberedTest, TheLastFiveFilesOpenedAreListedNewestFirstAndOpenAsOpenDoes) {
    activateConnected();
    QStringList opened;
    // Six files, one more than the list keeps, so f1.csv falls off when f6.csv is opened.
    for (int i = 1; i <= 6; ++i) {
        opened.prepend(file(QStringLiteral("f%1.csv").arg(i)));
        openWithDialog(opened.front());
        closeFile();
    }
    openWithDialog(opened[2]); // again: moves to the top, listed once
    closeFile();
    // After the loop opened holds f6, f5, f4, f3, f2, f1, so opened[2] is f4. Opening it again
    // gives f4, f6, f5, f3, f2, which are the indexes 2, 0, 1, 3, 4.
    const QStringList expected = {opened[2], opened[0], opened[1], opened[3], opened[4]};
    EXPECT_EQ(expected, RecentFiles::paths());
    EXPECT_EQ((QStringList{"&1 f4.csv", "&2 f6.csv", "&3 f5.csv", "&4 f3.csv", "&5 f2.csv"}), recentMenu());

    // The next run lists them too, and an entry opens its file through the options dialog.
    window.reset();
    activateConnected();
    EXPECT_EQ(5, recentMenu().size());
    skipOptions();
    // Entry names count from 1, so RecentFile2 is the "&2" line, f6.csv, which is opened[0].
    frm().findChild<QAction*>(QStringLiteral("RecentFile2"))->trigger();
    EXPECT_EQ(opened[0], frm().fileName());
    EXPECT_EQ(MainState::FileOpen, frm().state());
    EXPECT_FALSE(frm().findChild<QMenu*>(QStringLiteral("RecentFiles1"))->menuAction()->isEnabled());
}

// Throws out of the first box it is asked to show, as a failing call inside a handler would, and
// shows the rest in the fixture's recording boxes.
class FailingOnceDialogs : public Dialogs {
public:
    // Keeps a reference, so the wrapped dialogs must outlive this object.
    explicit FailingOnceDialogs(Dialogs& rest) : rest_(rest) {}
    Answer showMessage(const std::string& text, const std::string& caption, Buttons buttons,
                       Icon icon) override {
        if (!failed_) {
            // Set before the throw, so the box that reports this very exception gets through to
            // the recording dialogs.
            failed_ = true;
            throw std::runtime_error("no box for: " + text);
        }
        return rest_.showMessage(text, caption, buttons, icon);
    }

private:
    Dialogs& rest_;
    bool failed_ = false;
};

// A recent file's entry is a handler like the menu's own: what it lets out is shown, the window
// stays usable.
TEST_F(FrmMainRememberedTest, AnExceptionOpeningARecentFileIsShownAndTheWindowGoesOn) {
    activateConnected();
    const QString gone = file(QStringLiteral("gone.csv"));
    openWithDialog(gone);
    closeFile();
    // The file is gone but its entry stays listed; choosing it makes the open fail and ask for the
    // box that throws.
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_EQ(QStringList{"&1 gone.csv"}, recentMenu());

    FailingOnceDialogs failing(dialogs);
    {
        Dialogs::install(&failing);
        // Puts the fixture's dialogs back even if the trigger throws; otherwise the installed
        // pointer would outlive the local failing object.
        struct Restore {
            Dialogs& dialogs;
            ~Restore() { Dialogs::install(&dialogs); }
        } restore{dialogs};
        skipOptions();
        frm().findChild<QAction*>(QStringLiteral("RecentFile1"))->trigger();
    }
    // One text, not two: the first box threw before it could be recorded, and the second carries
    // its message.
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(0u, dialogs.texts[0].rfind("no box for: Failed opening file", 0)) << dialogs.texts[0];
    EXPECT_EQ(MainState::NoFile, frm().state());

    const QString next = file(QStringLiteral("next.csv"));
    openWithDialog(next);
    EXPECT_EQ(MainState::FileOpen, frm().state());
}

TEST_F(FrmMainRememberedTest, TheTitleNamesTheFileAndMarksUnsavedWork) {
    activateConnected();
    EXPECT_EQ("Tarvik - Import Tool", frm().windowTitle().toStdString());
    const QString path = file(QStringLiteral("entries.csv"));
    openWithDialog(path);
    // windowTitle() returns Qt's [*] placeholder unreplaced. The asterisk on screen depends on
    // isWindowModified(), so that is checked separately.
    EXPECT_EQ("Tarvik - Import Tool - entries.csv[*]", frm().windowTitle().toStdString());
    EXPECT_EQ(path, frm().windowFilePath());
    EXPECT_FALSE(frm().isWindowModified());
    frm().records().setText(0, PatientColumn, QStringLiteral("BETA"));
    EXPECT_TRUE(frm().isWindowModified());
    // Queued ahead of the close, which asks about the changed record.
    dialogs.answers.push_back(Dialogs::Answer::Discard);
    frm().Close1Click();
    EXPECT_EQ("Tarvik - Import Tool", frm().windowTitle().toStdString());
    EXPECT_FALSE(frm().isWindowModified());
}

TEST_F(FrmMainRememberedTest, TheCommandLinesFileOpensOnceSignedOn) {
    const QString path = file(QStringLiteral("given.csv"));
    // Called before the sign-on, so the window has to hold the path until it is connected.
    frm().openAfterSignOn(path);
    skipOptions();
    activateConnected();
    settle();
    EXPECT_EQ(path, frm().fileName());
    EXPECT_EQ(MainState::FileOpen, frm().state());
    EXPECT_TRUE(fileDialogs.startPaths.empty()); // no open dialog
    // A later activation opens nothing again.
    frm().FormActivate();
    settle();
    EXPECT_EQ(path, frm().fileName());
}

TEST_F(FrmMainRememberedTest, ADroppedFileOpensWhileNoneIsOpen) {
    activateConnected();
    const QString first = file(QStringLiteral("first.csv"));
    bool accepted = false;
    // The same file twice still makes two URLs, and the count is what gets it refused.
    drop({QUrl::fromLocalFile(first), QUrl::fromLocalFile(first)}, &accepted);
    EXPECT_FALSE(accepted); // two files
    drop({QUrl(QStringLiteral("https://example.org/entries.csv"))}, &accepted);
    EXPECT_FALSE(accepted);

    skipOptions();
    drop({QUrl::fromLocalFile(first)}, &accepted);
    EXPECT_TRUE(accepted);
    settle();
    EXPECT_EQ(first, frm().fileName());

    drop({QUrl::fromLocalFile(file(QStringLiteral("second.csv")))}, &accepted);
    EXPECT_FALSE(accepted); // a file is open
    // Lets a wrongly queued open run first; without this the next check could pass too early.
    settle();
    EXPECT_EQ(first, frm().fileName());
}

TEST_F(FrmMainRememberedTest, SizePlaceSplitterAndLastFolderComeBackInTheNextRun) {
    activateConnected();
    frm().show();
    frm().resize(640, 420);
    frm().move(40, 30);
    const QString path = file(QStringLiteral("entries.csv"));
    openWithDialog(path);
    // The splitter sizes mean something just while both panes show, so the second window gets the
    // same state before its sizes are compared.
    frm().applyState(MainState::RunFinished); // the log pane shows below the grid
    // The user drags the bar between the grid and the log pane 60 pixels up.
    const QList<int> before = frm().Splitter1->sizes();
    // Handle 1 lies between the first and second pane; Qt keeps handle 0 hidden.
    QSplitterHandle* bar = frm().Splitter1->handle(1);
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(bar, QPoint(2, -58));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(2, -58));
    const QList<int> sizes = frm().Splitter1->sizes();
    // Guards the later comparison: with an unmoved bar, default sizes would match even if nothing
    // had been remembered.
    ASSERT_NE(before, sizes) << "the bar did not move";
    const QRect geometry = frm().geometry();
    closeFile();
    window.reset();

    activateConnected();
    frm().show();
    EXPECT_EQ(geometry, frm().geometry());
    openWithDialog(path);
    frm().applyState(MainState::RunFinished);
    EXPECT_EQ(sizes, frm().Splitter1->sizes());
    closeFile();
    skipOptions();
    frm().Open1Click();
    EXPECT_EQ(dir.path(), fileDialogs.startPaths.back());
}

TEST_F(FrmMainRememberedTest, AWindowLargerThanTheScreenNowComesBackOnIt) {
    activateConnected();
    frm().show();
    const QRect screen = frm().screen()->availableGeometry();
    frm().resize(screen.width() + 400, screen.height() + 300);
    // Mostly off screen as well as too large: on a screen 1000 wide starting at 0, right() is 999,
    // so a window 1400 wide is placed at x 949.
    frm().move(screen.right() - 50, screen.bottom() - 50);
    window.reset();

    activateConnected();
    frm().show();
    // frameGeometry() includes the title bar and borders, so the whole frame has to fit, not just
    // the client area.
    EXPECT_TRUE(screen.contains(frm().frameGeometry()))
        << frm().frameGeometry().x() << "," << frm().frameGeometry().y() << " "
        << frm().frameGeometry().width() << "x" << frm().frameGeometry().height();
}

TEST_F(FrmMainRememberedTest, TheStatusBarNamesWhoAndWhere) {
    activateConnected();
    const auto* field = frm().findChild<QLabel*>(QStringLiteral("lblSignedOn"));
    ASSERT_NE(nullptr, field);
    // The port is taken from the running host, so the expected text follows whichever port it
    // listens on.
    EXPECT_EQ("ONE,USER on 127.0.0.1:" + std::to_string(host->server().port()) + ", HOME (600)",
              field->text().toStdString());
}

struct SignedOnCase {
    const char* name;
    std::string userName;
    std::string division;
    // In the cases below the first element is the number of entries, and each entry has the
    // division's name as its second ^ piece and its number as the third.
    std::vector<std::string> divisionList;
    const char* text;
};

void PrintTo(const SignedOnCase& c, std::ostream* os) {
    *os << c.name;
}

class SignedOnText : public ::testing::TestWithParam<SignedOnCase> {};

TEST_P(SignedOnText, NamesWhatTheHostGave) {
    const SignedOnCase& c = GetParam();
    TTorvoUser user;
    user.Info1 = c.userName;
    user.Division = c.division;
    EXPECT_EQ(c.text, signedOnText(user, c.divisionList, "host.example", 9200).toStdString());
}

// Chosen in the sign-on window (MULTI1234 choosing TARVIK RIVERSIDE): the same form as a
// division from the user details, name and number.
TEST(SignedOnTextOfTheBroker, NamesADivisionChosenInTheSignOnWindow) {
    TRPCBroker broker;
    broker.User().Info1 = "SCHEDULER,MULTI";
    broker.User().Division = "512";
    DivisionLines() = {"3", "1^TARVIK MAIN^500", "2^TARVIK NORTH CLINIC^500A^1", "3^TARVIK RIVERSIDE^512"};
    const std::string text = signedOnText(broker).toStdString();
    DivisionLines().clear();
    EXPECT_NE(std::string::npos, text.find(", TARVIK RIVERSIDE (512)")) << text;
}

// "500^TARVIK MAIN" carries its own name, while "500A" is looked up in the list, where the entry
// for 500 comes first and must not match. "77" is not listed and stays a bare number. With no name
// and no division, the " on " and the comma go too.
INSTANTIATE_TEST_SUITE_P(Parts, SignedOnText,
                         ::testing::Values(SignedOnCase{"FromTheUserDetails",
                                                        "CLERK,DEMO",
                                                        "500^TARVIK MAIN",
                                                        {},
                                                        "CLERK,DEMO on host.example:9200, TARVIK MAIN (500)"},
                                           SignedOnCase{
                                               "ChosenAtSignOn",
                                               "CLERK,DEMO",
                                               "500A",
                                               {"2", "^TARVIK MAIN^500^", "^TARVIK NORTH^500A^1"},
                                               "CLERK,DEMO on host.example:9200, TARVIK NORTH (500A)"},
                                           SignedOnCase{"NumberNotListed",
                                                        "CLERK,DEMO",
                                                        "77",
                                                        {"1", "^TARVIK MAIN^500^"},
                                                        "CLERK,DEMO on host.example:9200, 77"},
                                           SignedOnCase{"NoNameNoDivision", "", "", {}, "host.example:9200"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest
