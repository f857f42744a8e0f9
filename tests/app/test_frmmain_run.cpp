// The import run from the main window against the simulated host with the demo data and the
// sample import file: the log pane, the status texts, the window state during and after the run,
// the progress bar and Stop, a connection lost mid-run, closing the window mid-run, a second run.
#include "test_frmmain_support.h"

#include "ImportDocument.h"
#include "ImportFile.h"
#include "ImportRecord.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"
#include "RunJournal.h"
#include "SignOnField.h"
#include "../support/SampleVerdicts.h"
#include "SessionsMenu.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolBar>

#include <algorithm>
#include <functional>

namespace apptest {
namespace {

// What the window shows at one moment of a run.
struct Glimpse {
    std::string status;
    MainState state;
    bool fileMenu;
    bool toolBar;
    bool headingSort;
    bool progressShown;
    int progress;
    int progressMaximum;
    bool stopShown;
    bool gridPrint;
};

class FrmMainRunTest : public FrmMainDemoTest {
protected:
    void SetUp() override {
        FrmMainDemoTest::SetUp();
        sample = openSampleCopy();
        ASSERT_EQ(MainState::FileOpen, frm().state());
    }

    // Runs the import to its end. Each verdict, as the window's thread writes it into the grid,
    // looks at the window and then calls between (when set) with the number of the verdict: the
    // run's next record is prepared only after that.
    void runImport(std::function<void(int)> between = {}) {
        int verdicts = 0;
        const QMetaObject::Connection watch =
            QObject::connect(&frm().records(), &RecordTable::cellChanged, [&](int, int column) {
                if (column != ImportStatusColumn || frm().state() != MainState::RunInProgress)
                    return;
                glimpses.push_back(look());
                if (between)
                    between(++verdicts);
            });
        importAndWait();
        QObject::disconnect(watch);
    }

    Glimpse look() const {
        return {window->statusText().toStdString(),
                window->state(),
                window->File1->menuAction()->isEnabled(),
                window->ToolBar1->isEnabled(),
                window->AdvStringGrid1->horizontalHeader()->sectionsClickable(),
                window->ProgressBar1->isVisible(),
                window->ProgressBar1->value(),
                window->ProgressBar1->maximum(),
                window->btnStop->isVisible(),
                window->Print4->isEnabled()};
    }

    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const QString& line : window->Memo1->toPlainText().split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
        return lines;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> list;
        for (int r = 0; r < window->records().rowCount(); ++r)
            list.push_back(window->records().text(r, ImportStatusColumn).toStdString());
        return list;
    }
    int imports() const { return accepted(kWaitListImportProcedure); }

    QString sample;

    // Patient and desired date of the records the grid calls "success", and of the host's entries.
    std::vector<std::string> gridSuccesses() const {
        std::vector<std::string> list;
        const RecordTable& table = window->records();
        for (int r = 0; r < table.rowCount(); ++r)
            if (table.text(r, ImportStatusColumn) == kImportedStatus)
                list.push_back(table.text(r, PatientColumn).toStdString() + " " +
                               table.text(r, DesiredDateColumn).toStdString());
        std::sort(list.begin(), list.end());
        return list;
    }
    std::vector<std::string> hostEntries() const {
        std::vector<std::string> list;
        for (const auto& entry : host->store().waitListEntries())
            list.push_back(entry.pieces.at(0) + " " + entry.pieces.at(10));
        std::sort(list.begin(), list.end());
        return list;
    }

    std::vector<Glimpse> glimpses;
};

TEST_F(FrmMainRunTest, SampleFileRunLogsTheSuccessesCountsAndSorts) {
    runImport();
    EXPECT_EQ("10 Processed 4 Successful 6 Failed", frm().statusText().toStdString());
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_EQ(10, imports());

    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("Successful Imports:", lines[0]);
    EXPECT_EQ("ALDEN,MARA     TARVIK MAIN     1     RED TEAM imported successfully", lines[1]);
    EXPECT_FALSE(frm().Memo1->isHidden());
    EXPECT_TRUE(frm().Print3->isEnabled());

    // Sorted by IMPORT STATUS ascending: the refusals, then the successes.
    const std::vector<std::string> after = statuses();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(0u, after[i].rfind("Failed - ", 0)) << after[i];
    EXPECT_EQ(std::vector<std::string>(4, "success"),
              std::vector<std::string>(after.begin() + 6, after.end()));
    EXPECT_EQ(hostEntries(), gridSuccesses());
    EXPECT_TRUE(frm().records().isModified());

    // During the run: a glimpse at each verdict; menus and tool bar off, heading sort off, the
    // grid's "Print" usable, progress and Stop shown.
    ASSERT_EQ(10u, glimpses.size());
    int progress = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        const Glimpse& g = glimpses[i];
        EXPECT_EQ("processing record " + std::to_string(i + 1) + " of 10", g.status);
        EXPECT_EQ(MainState::RunInProgress, g.state);
        EXPECT_FALSE(g.fileMenu);
        EXPECT_FALSE(g.toolBar);
        EXPECT_FALSE(g.headingSort);
        EXPECT_TRUE(g.progressShown);
        EXPECT_TRUE(g.stopShown);
        EXPECT_TRUE(g.gridPrint);
        EXPECT_EQ(10, g.progressMaximum);
        // The bar follows once per frame: never back, never ahead of the status text's count.
        EXPECT_LE(progress, g.progress);
        EXPECT_GE(static_cast<int>(i) + 1, g.progress);
        progress = g.progress;
    }
    EXPECT_EQ(10, frm().ProgressBar1->value());
    EXPECT_FALSE(frm().ProgressBar1->isVisible());
    EXPECT_FALSE(frm().btnStop->isVisible());
    EXPECT_TRUE(frm().AdvStringGrid1->horizontalHeader()->sectionsClickable());
    EXPECT_TRUE(frm().File1->menuAction()->isEnabled());
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(FrmMainRunTest, SecondRunResendsOnlyWhatIsNotImportedAndEmptiesTheLog) {
    runImport();
    glimpses.clear();
    runImport();
    EXPECT_EQ("6 Processed 0 Successful 6 Failed", frm().statusText().toStdString());
    EXPECT_EQ(16, imports());
    EXPECT_EQ(std::vector<std::string>{"Successful Imports:"}, logLines());
    EXPECT_EQ(4u, hostEntries().size());
}

// Records already "success" at the top are passed over: the status text and the bar give one count.
TEST_F(FrmMainRunTest, TheProgressTextAndTheBarGiveOneCountWhenSuccessesArePassedOver) {
    frm().Close1Click();
    QFile sampleFile(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"));
    ASSERT_TRUE(sampleFile.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sampleFile.readAll().split('\n');
    for (int line = 0; line < 3; ++line)
        lines[line] += "success";
    const QString passed = dir.filePath(QStringLiteral("passed-over.csv"));
    QFile out(passed);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\n'));
    out.close();
    onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
    fileDialogs.opens.push_back(passed);
    frm().Open1Click();
    tarvikhost::ReplyFault slow; // each call outlasts a frame, so that each record is painted
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(kRunFrameMs + 10);
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    runImport();
    EXPECT_EQ(0, frm().statusText().indexOf(QLatin1String("7 Processed ")));
    ASSERT_EQ(7u, glimpses.size());
    for (std::size_t i = 0; i < glimpses.size(); ++i) {
        EXPECT_EQ("processing record " + std::to_string(i + 1) + " of 10", glimpses[i].status);
        EXPECT_EQ(static_cast<int>(i) + 1, glimpses[i].progress) << glimpses[i].status;
    }
}

TEST_F(FrmMainRunTest, TheGridFollowsTheRecordBeingSentFrameByFrame) {
    frm().resize(frm().width(), 260); // a few rows in view
    QCoreApplication::processEvents();
    RecordsGrid& grid = *frm().AdvStringGrid1;
    ASSERT_LT(grid.rowAt(grid.viewport()->height() - 1), 9) << "all rows in view";
    tarvikhost::ReplyFault slow; // each call outlasts a frame, so that each record is painted
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(kRunFrameMs + 10);
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    std::vector<int> shown;
    runImport([&](int) {
        // The record the last frame was painted for: the bar counts it.
        const int current = frm().ProgressBar1->value() - 1;
        if (current < 0 || current >= frm().records().rowCount())
            return;
        const QRect cell = grid.visualRect(grid.model()->index(current, PatientColumn));
        EXPECT_TRUE(grid.viewport()->rect().contains(cell)) << "record " << current;
        shown.push_back(current);
    });
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.back(), 8); // the last rows were reached
    EXPECT_EQ(QStringLiteral("10 of 10"), frm().ProgressBar1->text());
}

TEST_F(FrmMainRunTest, ConnectionLostMidRunEndsLikeTheOtherEndsWithSaveUsable) {
    const std::vector<std::string> before = statuses();
    runImport([this](int tick) {
        if (tick == 2) { // after the second call: the third is cut off by the host
            tarvikhost::ReplyFault fault;
            fault.kind = tarvikhost::ReplyFault::Kind::CloseMidReply;
            fault.times = 1;
            host->server().setProcedureFault(kWaitListImportProcedure, fault);
        }
    });
    ASSERT_EQ(1u, dialogs.texts.size());
    // Said as lost, and the record named where the end sort put it: record 3 of the file, with
    // the records not sent, first.
    const std::string lost = "The connection to the server was lost during the import.\nThe connection to the server was lost";
    EXPECT_EQ(lost, dialogs.texts[0].substr(0, lost.size()));
    EXPECT_NE(std::string::npos,
              dialogs.texts[0].find("\nRecord 1 (100003) was being sent: whether the host stored it is not known."))
        << dialogs.texts[0];
    EXPECT_EQ("3 Processed 2 Successful 0 Failed - connection lost at record 1 (100003); whether the host "
              "stored it is not known",
              frm().statusText().toStdString());
    EXPECT_EQ("100003", frm().records().text(0, PatientColumn).toStdString());
    EXPECT_EQ("", frm().records().text(0, ImportStatusColumn).toStdString());
    const QModelIndex named = frm().AdvStringGrid1->indexOfRecord(0, PatientColumn);
    EXPECT_TRUE(frm().AdvStringGrid1->viewport()->rect().contains(frm().AdvStringGrid1->visualRect(named)));
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_TRUE(frm().Save1->isEnabled());
    EXPECT_TRUE(frm().File1->menuAction()->isEnabled());
    EXPECT_TRUE(frm().ToolBar1->isEnabled());
    EXPECT_TRUE(frm().Print3->isEnabled());
    EXPECT_TRUE(frm().AdvStringGrid1->horizontalHeader()->sectionsClickable());
    // Record 3 kept its status; the two successes sorted to the end.
    std::vector<std::string> after = statuses();
    EXPECT_EQ(2, std::count(after.begin(), after.end(), "success"));
    EXPECT_EQ(8, std::count(after.begin(), after.end(), ""));
    EXPECT_EQ("success", after.back());
    // The host stored record 3 before the connection went: that is the record whose fate the
    // status text calls unknown; every other entry is one the grid calls "success".
    std::vector<std::string> expected = gridSuccesses();
    expected.push_back("100003 ");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, hostEntries());

    // The statuses of the records imported before the loss can be saved.
    const QString target = dir.filePath("after-loss.csv");
    fileDialogs.saves.push_back(target);
    frm().Save1->trigger();
    RecordTable saved;
    ASSERT_TRUE(openImportFile(target, saved));
    int successes = 0;
    for (int r = 0; r < saved.rowCount(); ++r)
        successes += saved.text(r, ImportStatusColumn) == kImportedStatus;
    EXPECT_EQ(2, successes);
    EXPECT_EQ(1u, dialogs.texts.size());
}

TEST_F(FrmMainRunTest, StopEndsTheRunAfterTheCallUnderWayAsAtTheLastRecord) {
    runImport([this](int tick) {
        if (tick == 3)
            frm().btnStop->click();
    });
    EXPECT_EQ(3, imports());
    EXPECT_EQ(3u, glimpses.size()); // three verdicts
    EXPECT_EQ(MainState::RunFinished, frm().state());
    const std::vector<std::string> after = statuses();
    EXPECT_EQ(7, std::count(after.begin(), after.end(), ""));
    EXPECT_EQ("", after.front()); // sorted: the records not yet sent first
    EXPECT_EQ(0, frm().statusText().indexOf(QLatin1String("3 Processed ")));
    EXPECT_TRUE(frm().Print3->isEnabled());
    EXPECT_FALSE(frm().btnStop->isVisible());
    EXPECT_TRUE(dialogs.texts.empty());
}

// Events handled until done() holds (at most five seconds); whether it did.
bool waitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// While the host holds a call's reply back, the window's thread is free: the Help menu opens, the
// grid scrolls, a timer fires; Stop then ends the run after that call, every time.
TEST_F(FrmMainRunTest, DuringACallTheWindowAnswersAndStopEndsTheRunAfterItEveryTime) {
    frm().resize(frm().width(), 260); // a few rows in view, so that the grid can scroll
    QCoreApplication::processEvents();
    for (int attempt = 1; attempt <= 10; ++attempt) {
        tarvikhost::ReplyFault hold;
        hold.kind = tarvikhost::ReplyFault::Kind::Hold;
        hold.times = 1;
        host->server().setProcedureFault(kWaitListImportProcedure, hold);
        const int before = imports();
        frm().ImporttoTarvik1->trigger();
        ASSERT_TRUE(frm().runUnderWay());
        ASSERT_TRUE(waitUntil([this] { return host->server().heldReplies() == 1; })) << "attempt " << attempt;

        frm().Help1->popup(frm().mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(waitUntil([this] { return frm().Help1->isVisible(); })) << "attempt " << attempt;
        frm().Help1->hide();
        QScrollBar& scroll = *frm().AdvStringGrid1->verticalScrollBar();
        scroll.setValue(scroll.maximum());
        bool fired = false;
        QTimer::singleShot(0, [&fired] { fired = true; });
        EXPECT_TRUE(waitUntil([&fired] { return fired; }));
        EXPECT_EQ(MainState::RunInProgress, frm().state());

        frm().btnStop->click();
        host->server().releaseHeldReplies();
        waitForRunEnd();
        EXPECT_EQ(before + 1, imports()) << "attempt " << attempt;
        EXPECT_EQ(MainState::RunFinished, frm().state());
        EXPECT_EQ(0, frm().statusText().indexOf(QLatin1String("1 Processed "))) << frm().statusText().toStdString();
    }
    EXPECT_TRUE(dialogs.texts.empty());
}

// Three sessions from the window: the further two sign on with the codes the user signed on with,
// and the run gives the one-session run's verdicts in its end order.
TEST_F(FrmMainRunTest, ThreeSessionsGiveTheOneSessionVerdicts) {
    frm().Sessions1->setSessions(3);
    tarvikhost::ReplyFault slow; // the records outlast the sign-ons
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(60);
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    const int connections = host->server().connectionsServed();
    runImport();
    EXPECT_EQ("10 Processed 4 Successful 6 Failed", frm().statusText().toStdString());
    EXPECT_EQ(connections + 2, host->server().connectionsServed());
    std::vector<std::string> seen;
    for (int r = 0; r < frm().records().rowCount(); ++r)
        seen.push_back((frm().records().text(r, PatientColumn) + QStringLiteral(" => ") +
                        frm().records().text(r, ImportStatusColumn))
                           .toStdString());
    EXPECT_EQ(tarviktest::kSampleVerdicts, seen);
    EXPECT_EQ(5u, logLines().size());
    EXPECT_EQ(hostEntries(), gridSuccesses());
    EXPECT_TRUE(dialogs.texts.empty());
    // The further sessions said goodbye; the window's own stays.
    EXPECT_TRUE(frm().RPCBroker1.Connected());
    EXPECT_TRUE(waitUntil([this] { return host->server().goodbyesReceived() == 2; }));
}

// Esc is Stop's key, and the grid's menu (usable during the run) says so.
TEST_F(FrmMainRunTest, EscStopsTheRunAsStopDoes) {
    frm().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm()));
    auto* stop = frm().findChild<QAction*>(QStringLiteral("StopImport1"));
    ASSERT_NE(nullptr, stop);
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_TRUE(frm().PopupMenu2->actions().contains(stop));
    EXPECT_EQ(QKeySequence(Qt::Key_Escape), stop->shortcut());
    bool enabledDuringRun = false;
    runImport([&](int tick) {
        if (tick == 3) {
            enabledDuringRun = stop->isEnabled();
            QTest::keyClick(frm().AdvStringGrid1, Qt::Key_Escape);
        }
    });
    EXPECT_TRUE(enabledDuringRun);
    EXPECT_EQ(3, imports());
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_FALSE(stop->isEnabled());
}

struct CloseCase {
    const char* name;
    Dialogs::Answer answer;
    bool ends;
};

class FrmMainCloseMidRunTest : public FrmMainRunTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(FrmMainCloseMidRunTest, TheCallFinishesTheRunEndsThenTheQuestionComes) {
    dialogs.answers.push_back(GetParam().answer);
    runImport([this](int tick) {
        if (tick == 2)
            frm().close();
    });
    EXPECT_EQ(2, imports());
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(kUnsavedQuestion, dialogs.texts[0]);
    EXPECT_EQ(0, frm().statusText().indexOf(QLatin1String("2 Processed ")));
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_EQ(GetParam().ends, frm().Terminated());
    EXPECT_EQ(GetParam().ends, !frm().isVisible());
    EXPECT_EQ(GetParam().ends, !frm().RPCBroker1.Connected());
    if (GetParam().ends) {
        EXPECT_TRUE(waitForGoodbye());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FrmMainCloseMidRunTest,
                         ::testing::Values(CloseCase{"Discard", Dialogs::Answer::Discard, true},
                                           CloseCase{"Cancel", Dialogs::Answer::Cancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The log pane's and the grid's "Print" after a run, into a PDF through the kept printer.
TEST_F(FrmMainRunTest, PrintsTheLogPaneAndTheGridThroughThePrintDialog) {
    runImport();
    const auto [log, logInfo] = printedPdf(*frm().Print3);
    EXPECT_TRUE(log.contains(QLatin1String("Successful Imports:"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("BLUE TEAM NURSE imported successfully"))) << log.toStdString();
    EXPECT_TRUE(logInfo.contains(QRegularExpression(QStringLiteral("Title:\\s+Successful Imports"))))
        << logInfo.toStdString();

    const auto [grid, gridInfo] = printedPdf(*frm().Print4);
    EXPECT_TRUE(grid.contains(QLatin1String("IMPORT STATUS"))) << grid.toStdString();
    EXPECT_TRUE(grid.contains(QLatin1String("BLUE TEAM NURSE"))) << grid.toStdString();
    EXPECT_TRUE(gridInfo.contains(QRegularExpression(QStringLiteral("Title:\\s+Tarvik Import Tool"))))
        << gridInfo.toStdString();
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(FrmMainRunTest, TheWindowsEditorRequestAsksTheHostForTheRowsType) {
    const CellEditorRequest institutions = frm().AdvStringGrid1GetEditorType(InstitutionColumn, 0);
    EXPECT_EQ(edComboList, institutions.editor);
    EXPECT_FALSE(institutions.entries.empty());
    const CellEditorRequest teams = frm().AdvStringGrid1GetEditorType(TypeModifierColumn, 0); // TYPE 1
    EXPECT_NE(teams.entries.end(),
              std::find(teams.entries.begin(), teams.entries.end(), QStringLiteral("RED TEAM")));
    bool canSelect = true;
    frm().AdvStringGrid1SelectCell(ImportStatusColumn, 0, canSelect);
    EXPECT_FALSE(canSelect);
}

// The grid asks the window at each opening of an editor, for the cell being edited: every
// INSTITUTION opening is a host call, and TYPE MODIFIER follows the row's TYPE as it is then.
TEST_F(FrmMainRunTest, EachEditorOpeningInTheGridAsksTheWindowForTheCell) {
    RecordsGrid& grid = *frm().AdvStringGrid1;
    const auto open = [&](int row, int column) {
        const QModelIndex cell = grid.model()->index(row, column);
        grid.setCurrentIndex(cell);
        grid.edit(cell);
        std::vector<QString> entries;
        if (auto* list = qobject_cast<QComboBox*>(grid.indexWidget(cell))) {
            for (int i = 0; i < list->count(); ++i)
                entries.push_back(list->itemText(i));
            emit grid.itemDelegate()->closeEditor(list, QAbstractItemDelegate::RevertModelCache);
        }
        return entries;
    };
    const auto has = [](const std::vector<QString>& entries, const char* entry) {
        return std::find(entries.begin(), entries.end(), QLatin1String(entry)) != entries.end();
    };
    const std::string institutions = "RQ W/L RETRIVE INSTITUTION(#4)";
    const std::string clinics = "RQ W/L RETRIVE CLINIC(#409.32)";
    const int before = accepted(institutions);
    const int clinicsBefore = accepted(clinics);
    for (int opening = 1; opening <= 2; ++opening) {
        EXPECT_TRUE(has(open(1, InstitutionColumn), "TARVIK NORTH CLINIC"));
        EXPECT_EQ(before + opening, accepted(institutions));
    }
    EXPECT_TRUE(has(open(1, TypeModifierColumn), "SKIN CARE CLINIC")); // TYPE 4
    frm().records().setText(1, TypeColumn, QStringLiteral("1"));
    EXPECT_TRUE(has(open(1, TypeModifierColumn), "RED TEAM"));
    EXPECT_EQ(clinicsBefore + 1, accepted(clinics));
    EXPECT_TRUE(dialogs.texts.empty());
}

// The connection lost in a run, then the window system activates the window again: the connect
// that activation makes is cancelled, and the unsaved statuses are never dropped without asking.
TEST_F(FrmMainRunTest, ALostConnectionNeverEndsTheToolOverUnsavedStatuses) {
    runImport([this](int tick) {
        if (tick == 2) {
            tarvikhost::ReplyFault fault;
            fault.kind = tarvikhost::ReplyFault::Kind::CloseMidReply;
            fault.times = 1;
            host->server().setProcedureFault(kWaitListImportProcedure, fault);
        }
    });
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(0u, dialogs.texts[0].rfind("The connection to the server was lost during the import.", 0))
        << dialogs.texts[0];

    int connectTos = 0;
    onModal("rpcConfig", [&connectTos](QWidget& dialog) {
        ++connectTos;
        child<QPushButton>(dialog, "btnCancel").click();
    });
    dialogs.answers.push_back(Dialogs::Answer::Cancel); // to the unsaved-work question
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&frm(), &activation);
    QElapsedTimer timer;
    timer.start();
    while (dialogs.texts.size() < 2 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(2u, dialogs.texts.size());
    EXPECT_EQ(kUnsavedQuestion, dialogs.texts[1]);
    EXPECT_EQ(1, connectTos);
    EXPECT_FALSE(frm().Terminated());
    EXPECT_EQ(MainState::RunFinished, frm().state());
    // Activations while it stays unconnected ask nothing more.
    QCoreApplication::sendEvent(&frm(), &activation);
    QCoreApplication::processEvents();
    EXPECT_EQ(2u, dialogs.texts.size());
    // Kept without a connection, the status bar names nobody as signed on.
    const auto& signedOnField = child<QLabel>(frm(), "lblSignedOn");
    EXPECT_EQ("", signedOnField.text().toStdString());

    const QString target = dir.filePath(QStringLiteral("kept.csv"));
    fileDialogs.saves.push_back(target);
    frm().Save1->trigger();
    RecordTable saved;
    ASSERT_TRUE(openImportFile(target, saved));
    int successes = 0;
    for (int r = 0; r < saved.rowCount(); ++r)
        successes += saved.text(r, ImportStatusColumn) == kImportedStatus;
    EXPECT_EQ(2, successes);
    EXPECT_FALSE(QFile::exists(RunJournal::pathFor(sample))) << "the statuses are saved";

    // Import connects again first, through "Connect To" and the sign-on.
    onModal("rpcConfig", [](QWidget& dialog) { child<QPushButton>(dialog, "btnOk").click(); });
    const int before = imports();
    runImport();
    EXPECT_TRUE(frm().RPCBroker1.Connected());
    EXPECT_EQ(before + 8, imports());
    EXPECT_EQ(2u, dialogs.texts.size());
    // The field names the sign-on Import made.
    EXPECT_EQ(signedOnText(frm().RPCBroker1).toStdString(), signedOnField.text().toStdString());
}

// An exception that is no broker error, thrown while the broker signs on again in a run (a reply
// that is not a number): the run ends as at a broker error, the error is shown, and Import works.
TEST_F(FrmMainRunTest, AnExceptionInTheRunEndsItAndASecondImportWorks) {
    runImport([this](int tick) {
        if (tick == 1) {
            host->server().setProcedure("KQM GET BROKER INFO", [](const tarvikhost::HostCall&) {
                return tarvikhost::HostReply::lines({"soon"});
            });
            frm().RPCBroker1.setConnected(false);
        }
    });
    ASSERT_EQ(std::vector<std::string>{"'soon' is not a valid integer value"}, dialogs.texts);
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_TRUE(frm().Save1->isEnabled());
    EXPECT_EQ(1, imports());

    tarvikhost::SimulatedHost& served = *host;
    host->server().setProcedure("KQM GET BROKER INFO",
                                [&served](const tarvikhost::HostCall& call) { return served.handle(call); });
    // The error window closes and the window is active again: connected again if need be, the
    // context comes back.
    onModal("rpcConfig", [](QWidget& dialog) { child<QPushButton>(dialog, "btnOk").click(); });
    const int contexts = accepted("KQM CREATE CONTEXT");
    QEvent activation(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&frm(), &activation);
    QElapsedTimer timer;
    timer.start();
    while (accepted("KQM CREATE CONTEXT") == contexts && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    runImport();
    EXPECT_EQ(MainState::RunFinished, frm().state());
    EXPECT_EQ(10, imports()) << frm().statusText().toStdString();
    EXPECT_EQ(1u, dialogs.texts.size());
}

// The window closed by a crash (no question, nothing saved): the file opened again shows what the
// host answered.
TEST_F(FrmMainRunTest, StatusesOfARunWhoseWindowDiedAreRestoredOnOpen) {
    runImport();
    const std::vector<std::string> answered = statuses();
    window.reset();

    activateConnected();
    onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
    fileDialogs.opens.push_back(sample);
    frm().Open1Click();
    ASSERT_EQ(
        std::vector<std::string>{"Statuses of an interrupted import were restored: 10 records, 0 of them "
                                 "not known (sent, but no answer came)"},
        dialogs.texts);
    std::vector<std::string> restored = statuses();
    std::vector<std::string> sorted = answered;
    std::sort(restored.begin(), restored.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, restored);
    EXPECT_TRUE(frm().records().isModified());
}

// A file another program has open: the window says who and offers it read-only; so opened, its
// records are shown, and neither imported nor saved into the file.
TEST_F(FrmMainRunTest, AFileAnotherProgramHasOpensReadOnlyAndSendsNothing) {
    frm().Close1Click();
    RecordTable held;
    ImportDocument other(held);
    ASSERT_TRUE(other.open(sample, ImportDocument::Access::Edit).ok());
    onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
    fileDialogs.opens.push_back(sample);
    dialogs.answers.push_back(Dialogs::Answer::Yes);
    frm().Open1Click();
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_NE(dialogs.texts[0].find(" is in use by "), std::string::npos) << dialogs.texts[0];
    EXPECT_NE(dialogs.texts[0].find("Open it read-only?"), std::string::npos) << dialogs.texts[0];
    ASSERT_EQ(MainState::FileOpen, frm().state());
    EXPECT_EQ(10, frm().records().rowCount());
    runImport();
    EXPECT_EQ(0, imports());
    ASSERT_EQ(2u, dialogs.texts.size());
    EXPECT_NE(dialogs.texts[1].find("the file is open read-only"), std::string::npos) << dialogs.texts[1];
}

// A journal that cannot be used (a link in its place, to a device that takes no byte): nothing is
// sent, and the window says why.
TEST_F(FrmMainRunTest, AJournalThatCannotBeWrittenStopsTheRunBeforeAnythingIsSent) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), RunJournal::pathFor(sample)));
    runImport();
    EXPECT_EQ(0, imports());
    EXPECT_EQ(MainState::RunFinished, frm().state());
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ(0u, dialogs.texts[0].rfind(
                      "The import was stopped before the next record: Cannot open the journal ", 0))
        << dialogs.texts[0];
}

} // namespace
} // namespace apptest
