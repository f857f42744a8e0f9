// Open, Close and Save of the main window against the simulated host, with the options dialog
// driven as the user would and the file dialogs and message boxes scripted; and the question
// before unsaved edits or statuses are dropped by Close, Exit or closing the window.
#include "test_frmmain_support.h"

#include "ImportFile.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"
#include "UnitFrmOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <stdexcept>

namespace apptest {
namespace {

// One record without a status, one refused and one imported. P3 has only a patient and a status,
// so a preset written into empty cells can be seen as well as one that replaces a value.
const QByteArray kThreeRecords =
    "P1,INST A,3,MOD A,01/02/2027,\r\nP2,INST B,4,,,Failed - no\r\nP3,,,,,success\r\n";
// Semicolons and bare line feeds, so that a save, which writes commas and CR LF, is seen to change
// both.
const QByteArray kOtherFile = "Q1;X;1;;;\nQ2;Y;2;;;\n";

// Each test starts with a window that is connected and signed on but has no file open. A test
// writes its import file into the temporary folder, opens it through open(), and then reads the
// result from the record table or from the disk.
class FrmMainFileTest : public FrmMainTest {
protected:
    void SetUp() override {
        FrmMainTest::SetUp();
        activateConnected();
    }

    // The file is closed, and so flushed, when the local QFile goes out of scope, so the bytes are
    // on disk before a caller uses the path.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // The marker text keeps a missing file apart from an empty one, which would otherwise both
    // compare as no bytes.
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    }

    // Open with the options dialog answered by options (default "Skip It") and the open dialog
    // by path (empty: cancelled).
    void open(const QString& path, std::function<void(TFrmOptions&)> options = {}) {
        // Set up before Open1Click, which runs the modal form and returns only after it is closed.
        // A caller's options function replaces the click on Button2, so it has to close the form
        // itself, as the preset tests do with Button1. The cast is unchecked and relies on the
        // name FrmOptions belonging to a TFrmOptions.
        onModal("FrmOptions", [options](QWidget& modal) {
            auto& form = static_cast<TFrmOptions&>(modal);
            if (options)
                options(form);
            else
                form.Button2->click();
        });
        fileDialogs.opens.push_back(path);
        frm().Open1Click();
    }

    // Reads the record table in its own row order, not the grid's model, so what the grid happens
    // to show has no part in the result.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> cells;
        for (int r = 0; r < window->records().rowCount(); ++r)
            cells.push_back(window->records().text(r, c).toStdString());
        return cells;
    }
    // Ordered by column first, then row. It serves as a snapshot of the whole table, to compare
    // before and after a step.
    std::vector<std::vector<std::string>> cells() const {
        std::vector<std::vector<std::string>> all;
        for (int c = 0; c < window->records().columnCount(); ++c)
            all.push_back(column(c));
        return all;
    }
};

TEST_F(FrmMainFileTest, OpenWithSkipItShowsTheFileAsItIs) {
    const QString path = write("three.csv", kThreeRecords);
    open(path);
    EXPECT_EQ(MainState::FileOpen, frm().state());
    EXPECT_EQ(QStringLiteral("File %1  Record Count: 3").arg(path), frm().statusText());
    EXPECT_FALSE(frm().Panel1->isHidden());
    EXPECT_TRUE(frm().Memo1->isHidden());
    EXPECT_EQ((std::vector<std::string>{"P1", "P2", "P3"}), column(PatientColumn));
    EXPECT_EQ((std::vector<std::string>{"3", "4", ""}), column(TypeColumn));
    EXPECT_EQ("IMPORT STATUS", frm()
                                   .AdvStringGrid1->model()
                                   ->headerData(ImportStatusColumn, Qt::Horizontal)
                                   .toString()
                                   .toStdString());
    EXPECT_EQ(0, frm().UsePresetValues);
    // Reading a file without presets leaves nothing to save, so closing it straight away asks no
    // question.
    EXPECT_FALSE(frm().records().isModified());
    EXPECT_TRUE(dialogs.texts.empty());
    // The cell cursor never reaches IMPORT STATUS in the window's grid.
    EXPECT_FALSE(frm().AdvStringGrid1->canEnter(frm().AdvStringGrid1->model()->index(0, ImportStatusColumn)));
    EXPECT_TRUE(frm().AdvStringGrid1->canEnter(frm().AdvStringGrid1->model()->index(0, TypeColumn)));
}

// The function makes the choices on the options form, and the other fields are what must hold
// afterwards: the window's flag and three columns, each with one entry per record of
// kThreeRecords.
struct PresetCase {
    const char* name;
    std::function<void(TFrmOptions&)> choose; // then "Continue"
    int usePresetValues;
    std::vector<std::string> institutions;
    std::vector<std::string> types;
    std::vector<std::string> modifiers;
};

class FrmMainPresetTest : public FrmMainFileTest, public ::testing::WithParamInterface<PresetCase> {};

// The index counts from 0 while the types count from 1, so index 0 writes type "1" into the
// records. It returns a reference and so cannot use ASSERT; a missing button is reported by an
// exception instead.
QRadioButton& typeChoice(TFrmOptions& form, int index) {
    auto* choice = form.RadioGroup2->findChild<QRadioButton*>(QStringLiteral("RadioGroup2Item%1").arg(index));
    if (!choice)
        throw std::runtime_error("no wait-list type choice");
    return *choice;
}

// These three lists repeat columns of kThreeRecords and have to be changed together with it. They
// serve both as expected values and as the measure of whether a preset changed anything.
const std::vector<std::string> kFileInstitutions{"INST A", "INST B", ""};
const std::vector<std::string> kFileTypes{"3", "4", ""};
const std::vector<std::string> kFileModifiers{"MOD A", "", ""};

TEST_P(FrmMainPresetTest, PresetsAreWrittenIntoEveryRecordAfterReading) {
    // GetParam is static, so the function needs no capture. The case makes its choices first, and
    // only then does Button1 accept the form.
    open(write("three.csv", kThreeRecords), [](TFrmOptions& form) {
        GetParam().choose(form);
        form.Button1->click();
    });
    EXPECT_EQ(MainState::FileOpen, frm().state());
    EXPECT_EQ(GetParam().usePresetValues, frm().UsePresetValues);
    EXPECT_EQ(GetParam().institutions, column(InstitutionColumn));
    EXPECT_EQ(GetParam().types, column(TypeColumn));
    EXPECT_EQ(GetParam().modifiers, column(TypeModifierColumn));
    // What is applied differs from the file: it counts as unsaved.
    const bool changed = GetParam().institutions != kFileInstitutions || GetParam().types != kFileTypes ||
                         GetParam().modifiers != kFileModifiers;
    EXPECT_EQ(changed, frm().records().isModified());
}

// AllThree takes the first entry of both combo boxes, so it depends on HOME HOSPITAL and RED TEAM
// standing first in those lists. AfterUnchecking makes real choices and then clears the check box:
// the flag is 0 again and none of the choices may reach the records.
INSTANTIATE_TEST_SUITE_P(Options, FrmMainPresetTest,
                         ::testing::Values(PresetCase{"OnlyTheType",
                                                      [](TFrmOptions& form) {
                                                          form.CheckBox1->click();
                                                          typeChoice(form, 0).click();
                                                      },
                                                      1,
                                                      kFileInstitutions,
                                                      {"1", "1", "1"},
                                                      kFileModifiers},
                                           PresetCase{"AllThree",
                                                      [](TFrmOptions& form) {
                                                          form.CheckBox1->click();
                                                          form.ComboBox1->setCurrentIndex(0);
                                                          typeChoice(form, 0).click();
                                                          form.ComboBox2->setCurrentIndex(0);
                                                      },
                                                      1,
                                                      {"HOME HOSPITAL", "HOME HOSPITAL", "HOME HOSPITAL"},
                                                      {"1", "1", "1"},
                                                      {"RED TEAM", "RED TEAM", "RED TEAM"}},
                                           PresetCase{"NothingChosen",
                                                      [](TFrmOptions& form) { form.CheckBox1->click(); }, 1,
                                                      kFileInstitutions, kFileTypes, kFileModifiers},
                                           PresetCase{"AfterUnchecking",
                                                      [](TFrmOptions& form) {
                                                          form.CheckBox1->click();
                                                          typeChoice(form, 1).click();
                                                          form.ComboBox1->setCurrentIndex(0);
                                                          form.CheckBox1->click();
                                                      },
                                                      0, kFileInstitutions, kFileTypes, kFileModifiers}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrmMainFileTest, CancelledOpenDialogLeavesNoFileAndReady) {
    open(QString());
    EXPECT_EQ(MainState::NoFile, frm().state());
    EXPECT_EQ(kReadyText, frm().statusText().toStdString());
    // A cancelled dialog keeps the work area hidden, while a file that fails to open leaves it
    // shown but empty, as the next test checks.
    EXPECT_TRUE(frm().Panel1->isHidden());
    EXPECT_TRUE(dialogs.texts.empty());
}

TEST_F(FrmMainFileTest, UnreadableFileIsShownAsAnErrorAndLeavesAnEmptyWorkArea) {
    const QString path = dir.filePath("missing.csv");
    open(path);
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ("Failed opening file " + path.toStdString() + "\nNo such file or directory", dialogs.texts[0]);
    EXPECT_EQ(Dialogs::Icon::Error, dialogs.icons[0]);
    EXPECT_EQ(Dialogs::Buttons::Ok, dialogs.buttons[0]);
    EXPECT_EQ(MainState::NoFile, frm().state());
    EXPECT_FALSE(frm().Panel1->isHidden());
    EXPECT_EQ(0, frm().records().rowCount());
    // Empty, not the ready text that a cancelled dialog leaves.
    EXPECT_EQ("", frm().statusText().toStdString());
    EXPECT_TRUE(frm().Open1->isEnabled());
    EXPECT_FALSE(frm().Save1->isEnabled());
}

TEST_F(FrmMainFileTest, ADamagedWorkbookIsRefusedWithAReasonAndLeftAlone) {
    // The length of 8 is given because the literal holds zero bytes; without it the array would
    // end at the first of them. The leading PK bytes and the part names make the file look like a
    // workbook, but there is no whole archive behind them.
    const QByteArray workbook = QByteArray("PK\x03\x04\x14\0\0\0", 8) + "[Content_Types].xmlxl/workbook.xml";
    const QString path = write("book.xlsx", workbook);
    open(path);
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ("Failed opening file " + path.toStdString() + "\nThe workbook is damaged (Not a zip archive).",
              dialogs.texts[0]);
    EXPECT_EQ(MainState::NoFile, frm().state());
    EXPECT_EQ(0, frm().records().rowCount());
    EXPECT_FALSE(frm().Save1->isEnabled());
    // The refusal must not touch the file on disk.
    EXPECT_EQ(workbook, read(path));
}

TEST_F(FrmMainFileTest, UndoTakesBackTheOpensPresetsAsOneStepAndThenAnEdit) {
    open(write("three.csv", kThreeRecords), [](TFrmOptions& form) {
        form.CheckBox1->click();
        typeChoice(form, 0).click();
        form.Button1->click();
    });
    // The whole table is kept, not just the types, so an undo that disturbed another column would
    // show.
    const std::vector<std::vector<std::string>> preset = cells();
    ASSERT_EQ((std::vector<std::string>{"1", "1", "1"}), column(TypeColumn));
    QAbstractItemModel& grid = *frm().AdvStringGrid1->model();
    // The history now has two steps: the presets, which turned types 3, 4 and empty into 1, 1, 1,
    // and this edit of P2 to P9. The first undo brings back P2 and keeps the three 1s; the second
    // brings back 3, 4 and empty, after which nothing is left to undo.
    ASSERT_TRUE(grid.setData(grid.index(1, PatientColumn), QStringLiteral("P9")));
    ASSERT_TRUE(frm().Undo1->isEnabled());
    frm().Undo1->trigger();
    EXPECT_EQ(preset, cells());
    frm().Undo1->trigger();
    EXPECT_EQ(kFileTypes, column(TypeColumn));
    EXPECT_FALSE(frm().Undo1->isEnabled());
    EXPECT_TRUE(frm().Redo1->isEnabled());
    frm().Redo1->trigger();
    EXPECT_EQ(preset, cells());
    // After the undo of everything every cell holds the bytes it was read with.
    frm().Undo1->trigger();
    // A second table is loaded from the same bytes without a window, as the reference. Bytes are
    // compared and not text, so a cell that reads the same but is stored differently would be
    // noticed.
    RecordTable read;
    read.load(readImportFile(kThreeRecords));
    for (int row = 0; row < read.rowCount(); ++row)
        for (int c = 0; c < read.columnCount(); ++c)
            EXPECT_EQ(read.bytes(row, c), frm().records().bytes(row, c)) << row << "," << c;
}

TEST_F(FrmMainFileTest, FileOverALimitShowsWhichLine) {
    const QString path = write("long.csv", QByteArray("P1,X,1,,,\n") + QByteArray(MaxLineSize + 1, 'a') + "\n");
    open(path);
    ASSERT_EQ(1u, dialogs.texts.size());
    EXPECT_EQ("Failed opening file " + path.toStdString() + "\nLine 2 is longer than 1048576 bytes.",
              dialogs.texts[0]);
    EXPECT_EQ(MainState::NoFile, frm().state());
}

TEST_F(FrmMainFileTest, CloseThenOpenOfAnotherFileShowsOnlyItsRecordsWithoutEarlierPresets) {
    open(write("three.csv", kThreeRecords), [](TFrmOptions& form) {
        form.CheckBox1->click();
        typeChoice(form, 0).click();
        form.Button1->click();
    });
    // Queued before Close1Click, because the question is asked and answered inside that call.
    dialogs.answers.push_back(Dialogs::Answer::Discard); // the applied type is unsaved
    frm().Close1Click();
    EXPECT_EQ(MainState::NoFile, frm().state());
    EXPECT_EQ(kReadyText, frm().statusText().toStdString());
    EXPECT_EQ(0, frm().records().rowCount());
    EXPECT_TRUE(frm().Panel1->isHidden());

    // The earlier preset was type 1, which Q1 has anyway; it is the 2 of Q2 that shows the preset
    // was not applied again.
    const QString other = write("other.csv", kOtherFile);
    open(other);
    EXPECT_EQ(QStringLiteral("File %1  Record Count: 2").arg(other), frm().statusText());
    EXPECT_EQ((std::vector<std::string>{"Q1", "Q2"}), column(PatientColumn));
    EXPECT_EQ((std::vector<std::string>{"1", "2"}), column(TypeColumn));
    EXPECT_EQ(0, frm().UsePresetValues);
    EXPECT_EQ("", frm().PresetWaitListType);
}

TEST_F(FrmMainFileTest, SaveStartsOnTheOpenedFileAndWritesCommas) {
    const QString path = write("other.csv", kOtherFile);
    open(path);
    // The comma in the new text forces the saved cell to be quoted.
    frm().records().setText(0, PatientColumn, QStringLiteral("Q1,EDITED"));
    const QString target = dir.filePath("saved.csv");
    fileDialogs.saves.push_back(target);
    frm().Save1Click();
    // The list holds the start paths of open and save dialogs alike, so the last one belongs to
    // the save just made.
    EXPECT_EQ(path, fileDialogs.startPaths.back());
    // Cells with text are quoted only where they need it, and empty cells are written as a pair of
    // quotes. The separators and line ends no longer follow the opened file.
    EXPECT_EQ(QByteArray("\"Q1,EDITED\",X,1,\"\",\"\",\"\"\r\nQ2,Y,2,\"\",\"\",\"\"\r\n"), read(target));
    EXPECT_FALSE(frm().records().isModified());
    EXPECT_TRUE(dialogs.texts.empty());
}

// Unwritable whoever runs the tests: a folder's own path, a file in a folder that is not there.
TEST_F(FrmMainFileTest, SaveToAnUnwritablePathLeavesGridAndOldFileUntouched) {
    const QString path = write("three.csv", kThreeRecords);
    open(path);
    // The edit gives the failed saves something to lose: it must still be in the table, and still
    // count as unsaved, after each of them.
    frm().records().setText(1, PatientColumn, QStringLiteral("EDITED"));
    const auto before = cells();
    for (const QString& target : {dir.path(), dir.filePath("no such folder/three.csv")}) {
        // Cleared in each round, so that the count of one and the entries at index 0 belong to the
        // current target.
        dialogs.texts.clear();
        dialogs.icons.clear();
        fileDialogs.saves.push_back(target);
        frm().Save1Click();
        ASSERT_EQ(1u, dialogs.texts.size()) << target.toStdString();
        // The system's reason on a line of its own.
        const std::string message = "Cannot Create file " + target.toStdString() + "\n";
        EXPECT_EQ(message, dialogs.texts[0].substr(0, message.size()));
        // The two targets fail for different reasons, so only the presence of a reason is checked
        // and not its wording.
        EXPECT_GT(dialogs.texts[0].size(), message.size());
        EXPECT_EQ(Dialogs::Icon::Error, dialogs.icons[0]);
        EXPECT_EQ(before, cells());
        EXPECT_TRUE(frm().records().isModified());
        EXPECT_EQ(MainState::FileOpen, frm().state());
    }
    EXPECT_EQ(kThreeRecords, read(path));
}

// The question before unsaved work is dropped, for each way of dropping it and each answer.
enum class Drop { Close, Exit, CloseWindow };
// An edited case needs at least one answer, since the test looks at the first. A case that is not
// dropped must be edited, because the closing checks then expect to find the edit in the table.
struct UnsavedCase {
    const char* name;
    Drop drop;
    bool edited;
    std::vector<Dialogs::Answer> answers; // to the question, in turn
    bool saveDialogAnswered;              // the save dialog (if shown) gets a path
    bool dropped;                         // the file is closed, or the tool ends
};

class FrmMainUnsavedTest : public FrmMainFileTest, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(FrmMainUnsavedTest, AsksBeforeDroppingUnsavedWork) {
    const UnsavedCase& c = GetParam();
    const QString path = write("three.csv", kThreeRecords);
    open(path);
    if (c.edited)
        frm().records().setText(0, TypeModifierColumn, QStringLiteral("EDITED"));
    dialogs.answers.assign(c.answers.begin(), c.answers.end());
    const QString target = dir.filePath("saved.csv");
    // Without a path in the queue the save dialog counts as cancelled, and that must stop the drop
    // just as Cancel does.
    if (c.saveDialogAnswered)
        fileDialogs.saves.push_back(target);
    // Shown first, so that the visibility check at the end can tell a window that stayed open from
    // one that was never shown.
    frm().show();
    switch (c.drop) {
    case Drop::Close:
        // Triggered through the action, as the menu does it; a disabled action would do nothing
        // and the case would fail.
        frm().Close1->trigger();
        break;
    case Drop::Exit:
        frm().Exit1->trigger();
        break;
    case Drop::CloseWindow:
        frm().close();
        break;
    }

    if (c.edited) {
        ASSERT_EQ(1u, dialogs.texts.size());
        EXPECT_EQ(kUnsavedQuestion, dialogs.texts[0]);
        EXPECT_EQ(Dialogs::Buttons::SaveDiscardCancel, dialogs.buttons[0]);
    } else {
        EXPECT_TRUE(dialogs.texts.empty());
    }
    // The test for edited comes first because the cases without an edit have an empty answer list,
    // on which front() must not be called.
    const bool saveShown = c.edited && c.answers.front() == Dialogs::Answer::Save;
    EXPECT_EQ(saveShown ? 1u : 0u, fileDialogs.startPaths.size() - 1); // the open dialog was the first
    EXPECT_EQ(saveShown && c.saveDialogAnswered, QFile::exists(target));
    if (saveShown && c.saveDialogAnswered) {
        EXPECT_TRUE(read(target).contains("EDITED"));
    }

    // Close gives up only the file, so it never ends the tool, whatever the answer.
    const bool ended = c.drop != Drop::Close && c.dropped;
    EXPECT_EQ(ended, frm().Terminated());
    // Only closing the window disconnects at once. After Exit the connection is still up here,
    // although the tool has ended.
    EXPECT_EQ(c.drop == Drop::CloseWindow && c.dropped, !frm().RPCBroker1.Connected());
    if (c.drop == Drop::Close) {
        EXPECT_EQ(c.dropped ? MainState::NoFile : MainState::FileOpen, frm().state());
    }
    if (!c.dropped) {
        // The tool is as it was: the file, its edit and the status text.
        EXPECT_EQ(MainState::FileOpen, frm().state());
        EXPECT_EQ("EDITED", frm().records().text(0, TypeModifierColumn).toStdString());
        EXPECT_EQ(QStringLiteral("File %1  Record Count: 3").arg(path), frm().statusText());
        EXPECT_TRUE(frm().isVisible());
    }
    // The opened file keeps its bytes in every case, even after Save, because the scripted save
    // goes to another path.
    EXPECT_EQ(kThreeRecords, read(path));
}

using A = Dialogs::Answer;
// Answering Save and then giving no path, as in CloseSaveCancelled and WindowSaveCancelled,
// expects dropped to be false: the work was not written, so the file stays open with its edit.
INSTANTIATE_TEST_SUITE_P(
    Drops, FrmMainUnsavedTest,
    ::testing::Values(UnsavedCase{"CloseNothingUnsaved", Drop::Close, false, {}, false, true},
                      UnsavedCase{"CloseSave", Drop::Close, true, {A::Save}, true, true},
                      UnsavedCase{"CloseSaveCancelled", Drop::Close, true, {A::Save}, false, false},
                      UnsavedCase{"CloseDiscard", Drop::Close, true, {A::Discard}, false, true},
                      UnsavedCase{"CloseCancel", Drop::Close, true, {A::Cancel}, false, false},
                      UnsavedCase{"ExitNothingUnsaved", Drop::Exit, false, {}, false, true},
                      UnsavedCase{"ExitSave", Drop::Exit, true, {A::Save}, true, true},
                      UnsavedCase{"ExitDiscard", Drop::Exit, true, {A::Discard}, false, true},
                      UnsavedCase{"ExitCancel", Drop::Exit, true, {A::Cancel}, false, false},
                      UnsavedCase{"WindowNothingUnsaved", Drop::CloseWindow, false, {}, false, true},
                      UnsavedCase{"WindowSave", Drop::CloseWindow, true, {A::Save}, true, true},
                      UnsavedCase{"WindowSaveCancelled", Drop::CloseWindow, true, {A::Save}, false, false},
                      UnsavedCase{"WindowDiscard", Drop::CloseWindow, true, {A::Discard}, false, true},
                      UnsavedCase{"WindowCancel", Drop::CloseWindow, true, {A::Cancel}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace apptest

namespace apptest {
namespace {

// The open dialog starts on a filter that shows an import file of any extension.
TEST(OpenDialog, StartsOnAFilterThatShowsEveryImportFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QString startFilter;
    QStringList patterns;
    QTimer poll;
    // The timer fires inside the dialog's own event loop, the only place where the test can act
    // while the dialog is up. Until a file dialog is the active modal widget the cast gives null
    // and the next tick tries again.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        startFilter = dialog->selectedNameFilter();
        // The filter has been read by now, so the dialog can go; rejecting it makes openFileName
        // return an empty path.
        dialog->reject();
    });
    // Started before openFileName, which does not return until the dialog is closed.
    poll.start(10);
    // The real file dialogs are used here, not the scripted ones of the fixtures above, since the
    // filter belongs to the dialog itself.
    QtFileDialogs dialogs;
    EXPECT_TRUE(dialogs.openFileName(nullptr, folder.path()).isEmpty());
    // Stops here if the timer never got hold of the dialog, as the patterns below would then be
    // meaningless.
    ASSERT_FALSE(startFilter.isEmpty());
    // Takes what stands between the first pair of brackets: a filter such as "Text (*.csv *.txt)"
    // gives "*.csv *.txt", which is then split at the spaces.
    const QString inside = startFilter.section(QLatin1Char('('), 1).section(QLatin1Char(')'), 0, 0);
    const auto shows = [&](const QString& name) {
        for (const QString& pattern : inside.split(QLatin1Char(' ')))
            if (QDir::match(pattern, name))
                return true;
        return false;
    };
    EXPECT_TRUE(shows(QStringLiteral("entries.csv")));
    // An extension not tied to import files, so a filter that lists only the usual ones fails
    // here.
    EXPECT_TRUE(shows(QStringLiteral("wait-list.dat"))) << startFilter.toStdString();
}

} // namespace
} // namespace apptest
