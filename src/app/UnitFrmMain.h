#pragma once
// The import tool's main window: menus, tool bar, status bar and the work area (grid, splitter,
// log pane); it owns the broker, connects on its first activation and opens the application
// context on every activation.
//
// Layout of this unit:
//   1. the window state: MainState and applyState(), the one place that enables menu items and
//      tool buttons and shows the work area and the log pane;
//   2. the components (public members named as in the window's design);
//   3. handlers: the shell's own (activation, connect, exit, close, help, about) and those of
//      the file, options, run and editor parts.
#include "CellEditors.h"
#include "ImportDocument.h"
#include "ImportPresets.h"
#include "ImportRun.h"
#include "RunDisplay.h"
#include "Rpcberr.h"
#include "StatusPanel.h"
#include "Trpcb.h"

#include <QMainWindow>

#include <exception>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolBar;
class EditHistory;
class EntryMarks;
class FindBar;
class CheckSummaryStatus;
class GridEditActions;
class ReasonsPanel;
class NotImportedFilter;
class RecentFilesMenu;
class RecordTable;
class RecordTableModel;
class RecordsGrid;
class MainThreadCalls;
class SessionsMenu;
class WindowRun;

// The four states of the window.
enum class MainState { NoFile, FileOpen, RunInProgress, RunFinished };

constexpr char kWaitListContext[] = "RQ WAIT LIST GUI";
constexpr char kConnectFailedText[] = "Connection to server could not be established!";
constexpr char kReadyText[] = "Ready to Import";
constexpr char kMainCaption[] = "Tarvik - Import Tool";
constexpr int kRunFrameMs = StatusPanel::FrameMs; // how often the log pane and progress bar follow a run
constexpr char kCheckFailedText[] = "The entries could not be checked against the host's lists:";
constexpr char kPrintFailedText[] = "The printer could not be opened.";
constexpr char kUnsavedQuestion[] =
    "The import file has changes that are not saved. Save them before the file is closed?";

// Its import runs are shown by a RunDisplay; the open file's life cycle is its ImportDocument's.
class TFrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrmMain(QWidget* parent = nullptr);
    ~TFrmMain() override;

    // 1. State.
    MainState state() const { return state_; }
    // Sets every control of the state table for the state; "Print" of the log pane is left as it
    // is during a run. The status text is not part of the state.
    void applyState(MainState state);

    // The status bar's one panel.
    void setStatusText(const QString& text);
    QString statusText() const;

    // Ending the application: the window asks for it (the program quits its event loop); the
    // broker disconnects when the window is destroyed.
    bool Terminated() const { return terminated_; }

    // 2. Components.
    TRPCBroker RPCBroker1;

    QMenu* File1;
    QAction* Open1;
    QAction* Close1;
    QAction* Save1;
    QAction* Exit1;
    QAction* N1;
    QAction* Print1;
    QAction* Print2;
    RecentFilesMenu* RecentFiles1; // the last five files opened
    QMenu* EditMenu1; // undo, redo and find
    QAction* Undo1;
    QAction* Redo1;
    QAction* Find1;
    QMenu* Edit1;
    QAction* ImporttoTarvik1;
    QAction* CheckEntries1; // the records against the host's lists, before anything is sent
    QAction* NotImported1;  // check item: hides the records already "success"
    QAction* Reasons1;       // check item: the panel of what is left to fix, by reason
    SessionsMenu* Sessions1; // how many sessions a run uses
    QMenu* Help1;
    QAction* ProgramHelp1;
    QAction* AboutIMPORT1;

    QToolBar* ToolBar1;
    QAction* ToolButton1;  // Open
    QAction* ToolButton2;  // Close
    QAction* ToolButton3;  // Save
    QAction* ToolButtonCheck; // Check Entries
    QAction* ToolButton4;  // Import
    QAction* ToolButton10; // Print grid
    QAction* ToolButton5;  // Exit

    StatusPanel* StatusBar1;    // the status bar's one panel
    QProgressBar* ProgressBar1; // during a run: records visited of records
    QPushButton* btnStop;       // during a run: ends it after the call under way
    QLabel* lblSignedOn;        // who and where: user, server and port, division
    QLabel* Image1;
    FindBar* FindBar1;          // below the grid and the log pane, while finding
    QWidget* Panel1;             // the work area
    QSplitter* Splitter1;        // between the grid and the log pane
    RecordsGrid* AdvStringGrid1; // the records grid over records()
    QPlainTextEdit* Memo1;       // the log pane
    QMenu* PopupMenu1;           // on the log pane
    QAction* Print3;
    QMenu* PopupMenu2; // the grid's own context menu
    QAction* Print4;

    // The records of the open file (none with no file).
    RecordTable& records() const { return *records_; }
    // The path of the open file; empty with no file.
    const QString& fileName() const { return fileName_; }
    // The printer of the print commands, kept so that the print dialog's choices last.
    QPrinter& printer() const { return *printer_; }

    // Set by the options dialog, read when a file is opened.
    int UsePresetValues = 0;
    std::string PresetInstitution;
    std::string PresetWaitListType;
    std::string PresetTypeModifier;

signals:
    void terminateRequested();

public slots:
    // 3a. The shell.
    void FormActivate();
    void Exit1Click();
    void ProgramHelp1Click();
    void AboutIMPORT1Click();

    // 3b. Import file and grid.
    void Open1Click();
    void Close1Click();
    void Save1Click();
    void Print1Click();
    void Print2Click();
    // 3c. Import run and its log.
    void ImporttoTarvik1Click();
    void Print3Click();
    // Marks the cells the host's lists show to be wrong; sends nothing to the import procedure.
    void CheckEntries1Click();
    void NotImported1Click(bool onlyNotImported);

    // Ends the run under way after its current call, as at the last record.
    void btnStopClick();

    // Opens path as Open does (the options dialog first), while no file is open.
    void openFile(const QString& path);

public:
    // The file of the command line: opened once the user has signed on.
    void openAfterSignOn(const QString& path);
    // An import run is under way (on threads of its own; it ends by itself).
    bool runUnderWay() const { return run_ != nullptr; }

public:
    // 3d. Grid cell editors: the kind of editor (and its entries) for a cell about to be edited,
    // and whether the cell cursor may move to a cell.
    CellEditorRequest AdvStringGrid1GetEditorType(int ACol, int ARow);
    void AdvStringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);

    // Reads the values chosen in the options dialog into the preset fields.
    void takePresets(const ImportPresets& presets);
    // The preset fields written into the records: waittype, waitmod, inst.
    void waittype();
    void waitmod();
    void inst();

protected:
    using QObject::connect;
    // Chooses the server, then connects and signs on; a failure is shown. Returns whether the
    // broker is connected.
    bool connect();
    void Terminate();
    // The connection is gone and could not be made again: the tool ends, unless there is unsaved
    // work and the user keeps it (Cancel in the unsaved-work question): the window then stays, not
    // connected, until Import connects again.
    void endUnlessWorkIsKept();
    // "Connection to server could not be established!" and, on a line of its own, the reason.
    void showConnectFailure(const std::string& reason);

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    void createWorkArea();
    void createStatusBar();

    // Open with the open dialog (given empty) or with a path already chosen.
    void openChosen(const QString& given);
    // The context is open: the status bar names who and where, and a file waiting is opened.
    void signedOn();
    // The caption, then the open file's name and the unsaved mark.
    void showFileInTitle();

    // The save dialog and the save; false when cancelled or failed (the failure is shown).
    bool saveRecords();
    // Before unsaved edits or statuses would be dropped: asks whether to save them. True when
    // the caller may go on (saved, discarded or nothing to save).
    bool maySetRecordsAside();

    // Runs a handler of a menu, tool button, button, timer, drop or queued open: an exception it
    // lets out is shown in the error window instead of ending the program.
    void guarded(const std::function<void()>& handler);
    void guarded(void (TFrmMain::*handler)());
    // The statuses are in the file or not wanted: the journal goes.
    void dropJournal();
    // The document's open, with the user's word when another program has the file; false when
    // it was not opened (the reason is shown).
    bool openDocument(const QString& path);
    void runFinished(const ImportRunResult& result);
    // The run's threads are done: the window's broker is the window's again.
    void runEnded(std::exception_ptr failure);
    // The codes the user signed on with, for the further sessions of a run; wiped with the
    // connection.
    void wipeHeldCodes();

    std::unique_ptr<RecordTable> records_;
    std::unique_ptr<ImportDocument> document_; // of records_: the open file's life cycle
    RecordTableModel* model_ = nullptr;
    EntryMarks* marks_ = nullptr;         // of the last Check Entries
    EditHistory* history_ = nullptr;      // undo and redo of cell edits
    NotImportedFilter* shown_ = nullptr;  // the records the grid shows
    CheckSummaryStatus* checkSummary_ = nullptr; // the check's count in the status bar
    GridEditActions* gridEdits_ = nullptr; // copy, paste, replace, fill down
    ReasonsPanel* reasons_ = nullptr;     // what is left to fix, by reason
    std::unique_ptr<QPrinter> printer_; // kept between prints, so the print dialog's choices last
    QString fileName_;
    QString pendingFile_; // of the command line, until the user has signed on
    std::unique_ptr<RunDisplay> runDisplay_;
    MainThreadCalls* calls_ = nullptr; // what the run's threads hand to this one
    std::unique_ptr<WindowRun> run_;   // the run under way
    std::optional<EBrokerError> runError_; // the broker error that ended the run under way
    bool keepAliveBeforeRun_ = false;
    std::string heldAccessCode_;
    std::string heldVerifyCode_;
    bool closeAfterRun_ = false;     // the window was closed during the run
    bool keptOffline_ = false;       // the user kept unsaved work after the connection was lost

    MainState state_ = MainState::NoFile;
    bool activating_ = false;
    bool terminated_ = false;
    bool centred_ = false;
};
