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
//      the file, options, run and editor parts, which start out empty.
#include "Trpcb.h"

#include <QMainWindow>

#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;

// The four states of the window.
enum class MainState { NoFile, FileOpen, RunInProgress, RunFinished };

constexpr char kWaitListContext[] = "RQ WAIT LIST GUI";
constexpr char kConnectFailedText[] = "Connection to server could not be established!";
constexpr char kReadyText[] = "Ready to Import";

// A port text the broker can use: a whole number from 1 to 65535 in plain decimal digits.
std::optional<int> PortFromText(const std::string& text);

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
    QMenu* Edit1;
    QAction* ImporttoTarvik1;
    QMenu* Help1;
    QAction* ProgramHelp1;
    QAction* AboutIMPORT1;

    QToolBar* ToolBar1;
    QAction* ToolButton1;  // Open
    QAction* ToolButton2;  // Close
    QAction* ToolButton3;  // Save
    QAction* ToolButton4;  // Import
    QAction* ToolButton10; // Print grid
    QAction* ToolButton5;  // Exit

    QLabel* StatusBar1; // the status bar's one panel
    QLabel* Image1;
    QWidget* Panel1;            // the work area
    QSplitter* Splitter1;       // between the grid and the log pane
    QTableView* AdvStringGrid1; // the records grid (placeholder until the grid lands)
    QPlainTextEdit* Memo1;      // the log pane
    QMenu* PopupMenu1;          // on the log pane
    QAction* Print3;
    QMenu* PopupMenu2; // on the grid
    QAction* Print4;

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

public:
    // 3d. Grid cell editors, called by the grid before an editor opens or the cell cursor moves.
    void AdvStringGrid1GetEditorType(int ACol, int ARow);
    void AdvStringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);

protected:
    using QObject::connect;
    // Chooses the server, then connects and signs on; a failure is shown and ends the tool.
    void connect();
    void Terminate();

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override; // FormClose
    void showEvent(QShowEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    void createWorkArea();

    MainState state_ = MainState::NoFile;
    bool activating_ = false;
    bool terminated_ = false;
    bool centred_ = false;
};
