#include "UnitFrmMain.h"

#include "CellReasonField.h"
#include "CheckSummaryStatus.h"
#include "ConnectFailure.h"
#include "Dialogs.h"
#include "EditHistory.h"
#include "EntryCheck.h"
#include "EntryMarks.h"
#include "EntryMarksModel.h"
#include "FileDialogs.h"
#include "FileDrop.h"
#include "FindBar.h"
#include "GridEditActions.h"
#include "GridPrintSettingsDialog.h"
#include "GridPrinter.h"
#include "Help.h"
#include "ImportFile.h"
#include "MainThreadCalls.h"
#include "MenuShortcuts.h"
#include "NotImportedFilter.h"
#include "PortText.h"
#include "Presets.h"
#include "ReasonsPanel.h"
#include "RecentFiles.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "RecordsGrid.h"
#include "Rpcberr.h"
#include "Rpcconf1.h"
#include "RunStopKey.h"
#include "SessionsMenu.h"
#include "SheetChoice.h"
#include "SignOnField.h"
#include "StatusPanel.h"
#include "SystemLook.h"
#include "UnitAboutBox.h"
#include "UnitFrmOptions.h"
#include "VectorImage.h"
#include "WindowRun.h"
#include "WindowSettings.h"
#include "Windows1252.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

// ---------------------------------------------------------------------------------------------
// 1. The window state

namespace {

// Keep leaves a control as the state before had it. The one-letter constants below serve to line
// the table rows up in columns.
enum class Switch { Off, On, Keep };
constexpr Switch O = Switch::Off;
constexpr Switch I = Switch::On;
constexpr Switch K = Switch::Keep;

// What a state does to a control, found by its name. Columns: No file, File open, Run in
// progress, Run finished. During a run the items keep their own state; the menus and the tool
// bar around them are off.
struct StateRow {
    // Has to equal the object name given to the control when it was created, letter for letter.
    const char* control;
    Switch when[4];
};

constexpr StateRow kEnableTable[] = {
    {"Open1", {I, O, O, O}},           {"ToolButton1", {I, O, O, O}},     {"Close1", {O, I, I, I}},
    {"ToolButton2", {O, I, I, I}},     {"Save1", {O, I, I, I}},           {"ToolButton3", {O, I, I, I}},
    {"ImporttoTarvik1", {O, I, I, I}}, {"ToolButton4", {O, I, I, I}},     {"Print1", {O, I, I, I}},
    {"Print2", {O, I, I, I}},          {"ToolButton10", {O, I, I, I}},    {"Print4", {O, I, I, I}},
    {"Print3", {O, O, K, I}},          {"Exit1", {I, I, I, I}},           {"ToolButton5", {I, I, I, I}},
    {"File1", {I, I, O, I}},           {"Edit1", {I, I, O, I}},           {"ToolBar1", {I, I, O, I}},
    {"Help1", {I, I, I, I}},           {"ProgramHelp1", {I, I, I, I}},    {"AboutIMPORT1", {I, I, I, I}},
    {"CheckEntries1", {O, I, I, I}},   {"ToolButtonCheck", {O, I, I, I}}, {"NotImported1", {O, I, I, I}},
    {"RecentFiles1", {I, O, O, O}},    {"EditMenu1", {I, I, O, I}},    {"Find1", {O, I, I, I}},
    {"Copy1", {O, I, I, I}},           {"Paste1", {O, I, O, I}},       {"FillDown1", {O, I, O, I}},
    {"Replace1", {O, I, O, I}},        {"Reasons1", {O, I, I, I}},     {"ReasonsPanel", {O, I, O, I}},
    {"StopImport1", {O, O, I, O}},
};

// Shown or hidden by the state: the work area, the log pane (the splitter's bar goes with it),
// the run's progress and its Stop button.
constexpr StateRow kVisibleTable[] = {
    {"Panel1", {O, I, I, I}},
    {"Memo1", {O, O, I, I}},
    {"ProgressBar1", {O, O, I, O}},
    {"btnStop", {O, O, I, O}},
};

// Sorting by a click on a column heading.
constexpr Switch kHeadingSort[4] = {O, I, O, I};

// A QMenu is a QWidget too, so it is tested first: what has to be greyed is its title in the menu
// bar, which is the menu's action. A null control matches none of the casts and is passed over.
void enable(QObject* control, bool on) {
    if (auto* action = qobject_cast<QAction*>(control))
        action->setEnabled(on);
    else if (auto* menu = qobject_cast<QMenu*>(control))
        menu->menuAction()->setEnabled(on);
    else if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setEnabled(on);
}

// Tool-bar hints show only while their button is enabled.
class EnabledHintsOnly : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the hint of a disabled button. Other events, and hints of enabled
    // buttons, go on to the button unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* widget = qobject_cast<QWidget*>(watched);
            return widget && !widget->isEnabled();
        }
        return false;
    }
};

} // namespace

void TFrmMain::applyState(MainState state) {
    // The state's number picks the table column, so the order of the MainState values and the
    // order of the columns must agree.
    const auto column = static_cast<std::size_t>(state);
    for (const StateRow& row : kEnableTable)
        if (row.when[column] != Switch::Keep)
            enable(findChild<QObject*>(QLatin1String(row.control)), row.when[column] == Switch::On);
    // This table has no Keep: anything but On hides the control. The found widget is used without
    // a null check, so each name listed there must belong to an existing widget before the first
    // call.
    for (const StateRow& row : kVisibleTable)
        findChild<QWidget*>(QLatin1String(row.control))->setVisible(row.when[column] == Switch::On);
    AdvStringGrid1->horizontalHeader()->setSectionsClickable(kHeadingSort[column] == Switch::On);
    state_ = state;
}

void TFrmMain::setStatusText(const QString& text) {
    StatusBar1->setText(text);
}

QString TFrmMain::statusText() const {
    return StatusBar1->text();
}

// ---------------------------------------------------------------------------------------------
// 2. The components

TFrmMain::TFrmMain(QWidget* parent)
    : QMainWindow(parent), records_(std::make_unique<RecordTable>()),
      document_(std::make_unique<ImportDocument>(*records_)), printer_(std::make_unique<QPrinter>()) {
    Q_INIT_RESOURCE(icons); // the pictures live in this static library
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QString::fromLatin1(kMainCaption));
    setWindowIcon(QIcon(QStringLiteral(":/icons/tarvik.svg")));
    resize(697, 461); // 705 x 495 with the frame and caption
    setFont(interfaceFont(QStringLiteral("MS Sans Serif"), 8));

    // The broker as the window stores it; server and port are replaced before connecting.
    RPCBroker1.Name = "RPCBroker1";
    RPCBroker1.setClearParameters(true);
    RPCBroker1.setClearResults(true);
    RPCBroker1.ListenerPort = 9200;
    RPCBroker1.setRpcVersion("0");
    RPCBroker1.setServer("BROKERSERVER");
    RPCBroker1.KernelLogIn = true;
    RPCBroker1.LogIn().Mode = lmAVCodes;
    RPCBroker1.LogIn().PromptDivision = false;

    calls_ = new MainThreadCalls(this);
    createMenus();
    createToolBar();
    createWorkArea();
    createStatusBar();
    statusBar()->insertPermanentWidget(1, new CellReasonField(*AdvStringGrid1, statusBar()), 1);
    checkSummary_ = new CheckSummaryStatus(*StatusBar1, *marks_, *records_, this);
    addRunStopKey(*this, {PopupMenu2}, [this] { guarded(&TFrmMain::btnStopClick); });
    assignMenuShortcuts(*this);
    new FileDrop(
        *this, [this] { return state_ == MainState::NoFile && RPCBroker1.Connected() && !activating_; },
        [this](const QString& path) { guarded([this, path] { openFile(path); }); });
    connect(records_.get(), &RecordTable::modifiedChanged, this, &QWidget::setWindowModified);

    applyState(MainState::NoFile);
    setStatusText(QString::fromLatin1(kReadyText)); // FormCreate
}

// The grid, its model and its editors go before the records and the broker they use.
TFrmMain::~TFrmMain() {
    run_.reset(); // stopped after the calls under way, before the grid and the broker go
    wipeHeldCodes();
    WindowSettings::save(*this);
    delete reasons_; // it follows the marks and the filter of the work area
    delete Panel1;
}

void TFrmMain::createMenus() {
    const auto item = [this](QMenu* menu, const char* name, const char* caption, const char* hint,
                             void (TFrmMain::*handler)()) {
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setProperty("hint", QString::fromLatin1(hint)); // stored, shown nowhere
        connect(action, &QAction::triggered, this, [this, handler] { guarded(handler); });
        return action;
    };
    File1 = menuBar()->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Open1 = item(File1, "Open1", "&Open", "Open a File for Import", &TFrmMain::Open1Click);
    Close1 = item(File1, "Close1", "Close", "Close the Import File", &TFrmMain::Close1Click);
    Save1 = item(File1, "Save1", "&Save", "Save this Import File", &TFrmMain::Save1Click);
    Exit1 = item(File1, "Exit1", "Exit", "Exit the Import Tool", &TFrmMain::Exit1Click);
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Print1 = item(File1, "Print1", "Print Option&s", "", &TFrmMain::Print1Click);
    Print2 = item(File1, "Print2", "&Print", "", &TFrmMain::Print2Click);
    File1->addSeparator();
    RecentFiles1 = new RecentFilesMenu(File1);
    File1->addMenu(RecentFiles1);
    connect(RecentFiles1, &RecentFilesMenu::openRequested, this,
            [this](const QString& path) { guarded([this, path] { openFile(path); }); });

    EditMenu1 = menuBar()->addMenu(QStringLiteral("&Edit"));
    EditMenu1->setObjectName(QStringLiteral("EditMenu1"));
    Undo1 = EditMenu1->addAction(QStringLiteral("&Undo"), this,
                                 [this] { guarded([this] { history_->undo(); }); });
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Redo1 = EditMenu1->addAction(QStringLiteral("&Redo"), this,
                                 [this] { guarded([this] { history_->redo(); }); });
    Redo1->setObjectName(QStringLiteral("Redo1"));
    EditMenu1->addSeparator();
    Find1 = EditMenu1->addAction(QStringLiteral("&Find..."), this,
                                 [this] { guarded([this] { FindBar1->open(); }); });
    Find1->setObjectName(QStringLiteral("Find1"));

    Edit1 = menuBar()->addMenu(QStringLiteral("&Action"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    ImporttoTarvik1 = item(Edit1, "ImporttoTarvik1", "&Import to Tarvik", "Start Importing",
                           &TFrmMain::ImporttoTarvik1Click);
    CheckEntries1 = item(Edit1, "CheckEntries1", "&Check Entries",
                         "Check the entries against the host's lists", &TFrmMain::CheckEntries1Click);
    Edit1->addSeparator();
    NotImported1 = Edit1->addAction(QStringLiteral("Show only records not imported"));
    NotImported1->setObjectName(QStringLiteral("NotImported1"));
    NotImported1->setCheckable(true);
    Sessions1 = new SessionsMenu(Edit1);
    Edit1->addMenu(Sessions1);
    connect(NotImported1, &QAction::toggled, this,
            [this](bool only) { guarded([this, only] { NotImported1Click(only); }); });

    Help1 = menuBar()->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    ProgramHelp1 = item(Help1, "ProgramHelp1", "Program Help", "", &TFrmMain::ProgramHelp1Click);
    AboutIMPORT1 = item(Help1, "AboutIMPORT1", "About IMPORT", "", &TFrmMain::AboutIMPORT1Click);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Print3 = item(PopupMenu1, "Print3", "Print", "", &TFrmMain::Print3Click);
}

void TFrmMain::createToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("Tool bar"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(18, 18));
    ToolBar1->setFixedHeight(25);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* hints = new EnabledHintsOnly(ToolBar1);
    const auto button = [&](const char* name, const char* hint, const char* image, const char* themeName,
                            void (TFrmMain::*handler)()) {
        if (!ToolBar1->actions().isEmpty())
            ToolBar1->addSeparator(); // 8 pixels between neighbouring buttons
        QAction* action = ToolBar1->addAction(
            themeIcon(QLatin1String(themeName), QStringLiteral(":/icons/%1.svg").arg(QLatin1String(image))),
            QString::fromLatin1(hint));
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QString::fromLatin1(hint));
        QWidget* widget = ToolBar1->widgetForAction(action);
        widget->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
        widget->setAccessibleName(QString::fromLatin1(hint));
        widget->installEventFilter(hints);
        connect(action, &QAction::triggered, this, [this, handler] { guarded(handler); });
        return action;
    };
    ToolButton1 = button("ToolButton1", "Open Import File", "open", "document-open", &TFrmMain::Open1Click);
    ToolButton2 =
        button("ToolButton2", "Close Import File", "close", "document-close", &TFrmMain::Close1Click);
    ToolButton3 = button("ToolButton3", "Save Import File", "save", "document-save", &TFrmMain::Save1Click);
    ToolButtonCheck = button("ToolButtonCheck", "Check Entries", "check", "tools-check-spelling",
                             &TFrmMain::CheckEntries1Click);
    ToolButton4 =
        button("ToolButton4", "Import to Tarvik", "import", "document-send", &TFrmMain::ImporttoTarvik1Click);
    ToolButton10 = button("ToolButton10", "Print Grid", "print", "document-print", &TFrmMain::Print2Click);
    ToolButton5 =
        button("ToolButton5", "Exit Import Tool", "exit", "application-exit", &TFrmMain::Exit1Click);
}

void TFrmMain::createWorkArea() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // The white of the design is the palette's base: white in a light palette, dark in a dark one.
    client->setBackgroundRole(QPalette::Base);
    client->setAutoFillBackground(true);

    // Placed by hand under the work area: top-left corner at 120, 35 of the window's client
    // area, whose first 25 pixels are the tool bar.
    Image1 = new QLabel(client);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(vectorImage(QStringLiteral(":/icons/welcome.svg")));
    Image1->setGeometry(120, 10, 446, 377);
    Image1->setAccessibleName(QStringLiteral("Tarvik - Import Tool: File, Open to load an import file"));

    Panel1 = new QWidget(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->addWidget(Panel1);

    Splitter1 = new QSplitter(Qt::Vertical, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(false);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(Splitter1);

    AdvStringGrid1 = new RecordsGrid(Splitter1);
    AdvStringGrid1->setObjectName(QStringLiteral("AdvStringGrid1"));
    AdvStringGrid1->setAccessibleName(QStringLiteral("Import entries"));
    model_ = new RecordTableModel(*records_, AdvStringGrid1);
    marks_ = new EntryMarks(*records_, AdvStringGrid1);
    auto* marked = new EntryMarksModel(*model_, *marks_, AdvStringGrid1);
    shown_ = new NotImportedFilter(*marked, *records_, AdvStringGrid1);
    AdvStringGrid1->setModel(shown_);
    history_ = new EditHistory(*records_, AdvStringGrid1);
    const auto followHistory = [this] {
        Undo1->setEnabled(history_->canUndo());
        Redo1->setEnabled(history_->canRedo());
    };
    connect(history_, &EditHistory::changed, this, followHistory);
    followHistory();
    installCellEditors(
        *AdvStringGrid1, [this](int column, int row) { return AdvStringGrid1GetEditorType(column, row); },
        [this](int row, int column) {
            bool canSelect = true;
            AdvStringGrid1SelectCell(column, row, canSelect);
            return canSelect;
        });
    PopupMenu2 = AdvStringGrid1->contextMenu();
    Print4 = AdvStringGrid1->printAction();
    Print4->setObjectName(QStringLiteral("Print4"));
    connect(AdvStringGrid1, &RecordsGrid::printRequested, this, [this] { guarded(&TFrmMain::Print2Click); });

    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAccessibleName(QStringLiteral("Successful Imports"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Memo1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(Memo1->viewport()->mapToGlobal(at)); });

    Splitter1->addWidget(AdvStringGrid1);
    Splitter1->addWidget(Memo1);
    // Spare height goes to the grid; the log pane keeps the height its bar was dragged to.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({313, 100});
    WindowSettings::keepSplitter(*Splitter1);
    // Below the grid and the log pane, and after them in the Tab order.
    FindBar1 = new FindBar(*AdvStringGrid1, Panel1);
    panelLayout->addWidget(FindBar1);
    setCentralWidget(client);

    gridEdits_ = new GridEditActions(*AdvStringGrid1, *records_, *history_,
                                     [this](const QString& text) { setStatusText(text); }, this);
    EditMenu1->addSeparator();
    gridEdits_->addTo(*EditMenu1);
    reasons_ = new ReasonsPanel(*records_, *marks_, *shown_, *history_, this);
    addDockWidget(Qt::RightDockWidgetArea, reasons_);
    reasons_->hide();
    Reasons1 = reasons_->toggleViewAction();
    Reasons1->setObjectName(QStringLiteral("Reasons1"));
    Edit1->addAction(Reasons1);
}

void TFrmMain::createStatusBar() {
    // One panel across the bottom; a permanent widget, so that no menu hover wipes the text.
    statusBar()->setSizeGripEnabled(false);
    StatusBar1 = new StatusPanel(statusBar());
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addPermanentWidget(StatusBar1, 1);

    ProgressBar1 = new QProgressBar(statusBar());
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setMaximumWidth(160);
    ProgressBar1->setMaximumHeight(16);
    ProgressBar1->setFormat(QStringLiteral("%v of %m")); // a long run moves by records, not by percent
    statusBar()->addPermanentWidget(ProgressBar1);
    btnStop = new QPushButton(QStringLiteral("Stop"), statusBar());
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setMaximumHeight(18);
    statusBar()->addPermanentWidget(btnStop);
    lblSignedOn = new QLabel(statusBar());
    lblSignedOn->setObjectName(QStringLiteral("lblSignedOn"));
    // Its text is its name: a screen reader reads the user, server and division themselves.
    lblSignedOn->setAccessibleDescription(QStringLiteral("Signed-on user, server and port, division"));
    lblSignedOn->setToolTip(QStringLiteral("Signed-on user, server and port, division"));
    lblSignedOn->setContentsMargins(4, 0, 6, 0); // clear of the window's edge
    statusBar()->addPermanentWidget(lblSignedOn);
    connect(btnStop, &QPushButton::clicked, this, [this] { guarded(&TFrmMain::btnStopClick); });

    RunDisplay::Ends ends;
    ends.brokerFailed = [this](const EBrokerError& error) { runError_ = error; };
    // The record being sent (the records are sent in grid order) stays in view.
    ends.follow = [this](int record) {
        if (record >= 0 && record < model_->rowCount())
            AdvStringGrid1->scrollTo(AdvStringGrid1->indexOfRecord(record, PatientColumn));
    };
    ends.finished = [this](const ImportRunResult& result) { runFinished(result); };
    runDisplay_ = std::make_unique<RunDisplay>(*StatusBar1, *ProgressBar1, *Memo1, kRunFrameMs, std::move(ends));
}

// ---------------------------------------------------------------------------------------------
// 3a. The shell's handlers

bool TFrmMain::event(QEvent* event) {
    // Activation runs after the event, so that the modal windows it opens start from the loop.
    if (event->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, [this] { guarded(&TFrmMain::FormActivate); });
    // The event is passed on in each case; the timer only adds the activation work behind it.
    return QMainWindow::event(event);
}

void TFrmMain::showEvent(QShowEvent* event) {
    // The placing is done at the first show only, so hiding and showing the window later leaves it
    // where the user moved it.
    if (!centred_) {
        centred_ = true;
        // Where the user left it; centred the first time.
        const QScreen* screen = this->screen();
        // The window moves by the distance between the two centres. With a frame of 705 by 495 at
        // 100, 100 its centre is 452, 347; for a screen centre of 959, 519 it goes to 607, 272.
        if (!WindowSettings::restore(*this) && screen)
            move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
    QMainWindow::showEvent(event);
}

void TFrmMain::FormActivate() {
    // The windows of the connect reactivate this one while it runs: those activations are
    // part of this one.
    // During a run the broker is the run's: the run itself meets a lost connection.
    if (activating_ || terminated_ || keptOffline_ || run_)
        return;
    activating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{activating_};

    bool ready = false;
    try {
        if (RPCBroker1.Connected() || connect()) {
            ready = RPCBroker1.CreateContext(kWaitListContext);
            if (!ready)
                Dialogs::current().showMessage(contextRefusedText(kWaitListContext), {}, Dialogs::Buttons::Ok,
                                               Dialogs::Icon::Error);
        }
    } catch (const std::exception& error) {
        // The connection went away since the last activation and could not be made again.
        Dialogs::current().showMessage(error.what(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    }
    if (ready)
        signedOn();
    else if (!terminated_)
        endUnlessWorkIsKept();
}

void TFrmMain::endUnlessWorkIsKept() {
    if (maySetRecordsAside()) {
        Terminate();
        return;
    }
    keptOffline_ = true;
    wipeHeldCodes();
    lblSignedOn->clear(); // the sign-on it named is gone with the connection
    setStatusText(QStringLiteral("Not connected: Import connects again"));
}

void TFrmMain::guarded(void (TFrmMain::*handler)()) {
    guarded([this, handler] { (this->*handler)(); });
}

// The last stop for exceptions from handlers: Qt does not support letting them pass through its
// event loop. Only types derived from std::exception are caught.
void TFrmMain::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        Dialogs::current().showMessage(error.what(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    }
}

// Asks for a server and tries it once. True means connected; otherwise the failure has already
// been shown, except when the choice of server returned 2, which ends the attempt without a
// message.
bool TFrmMain::connect() {
    std::string server;
    std::string port;
    if (ChooseServer(server, port) == 2)
        return false;
    // A port text that is no port never reaches the broker: it fails like any other connect.
    const std::optional<int> portNumber = portFromText(port);
    std::string reason;
    if (!portNumber) {
        reason = badPortReason(port);
    } else {
        try {
            // Server and port must be in place before setConnected, which makes the connection. It
            // reports failure by an exception, so the return below is reached only after success.
            RPCBroker1.setServer(server);
            RPCBroker1.ListenerPort = *portNumber;
            RPCBroker1.setConnected(true);
            return true;
        } catch (const EBrokerError& error) {
            // The sign-on's error text goes along, so that the reason can draw on it as well as on
            // the exception.
            reason = connectFailureReason(error, RPCBroker1.LogIn().ErrorText);
        } catch (const std::exception&) {
            // The conversion errors of a reply that is not a number.
            reason = unreadableReplyReason();
        }
    }
    showConnectFailure(reason);
    return false;
}

void TFrmMain::showConnectFailure(const std::string& reason) {
    Dialogs::current().showMessage(std::string(kConnectFailedText) + "\n" + reason, {}, Dialogs::Buttons::Ok,
                                   Dialogs::Icon::Error);
}

void TFrmMain::Terminate() {
    if (terminated_)
        return;
    // Set before the signal is sent, so that a close it sets off finds the flag and does not ask
    // about the records a second time. A second call sends nothing.
    terminated_ = true;
    emit terminateRequested();
}

void TFrmMain::Exit1Click() {
    if (maySetRecordsAside())
        Terminate();
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    if (run_) {
        // The calls under way finish first; the run ends as at its last record and then closes
        // the window again (runEnded).
        closeAfterRun_ = true;
        run_->requestStop();
        event->ignore();
        return;
    }
    if (!terminated_ && !maySetRecordsAside()) {
        event->ignore();
        return;
    }
    wipeHeldCodes();
    RPCBroker1.setConnected(false);
    Terminate();
    event->accept();
}

void TFrmMain::ProgramHelp1Click() {
    Help::setApplicationHelpFile("RQWLIT.hlp");
    Help::jumpToTopic("topic10");
}

void TFrmMain::AboutIMPORT1Click() {
    TFrmAboutBox about(this);
    about.exec();
}

// ---------------------------------------------------------------------------------------------
// 3b. Import file and grid

namespace {

// Used for the path inside error messages, not for opening files: characters outside Latin-1 do
// not survive it.
std::string latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

// A text of our own for a message box, which shows Windows-1252 as the host's texts are.
std::string messageText(const QString& text) {
    return toWindows1252(text).toStdString();
}

// A file error: the message, then on a line of its own the reason the file layer gave.
std::string withReason(const std::string& message, const QString& reason) {
    return reason.isEmpty() ? message : message + "\n" + messageText(reason);
}

} // namespace

void TFrmMain::takePresets(const ImportPresets& presets) {
    UsePresetValues = presets.UsePresetValues ? 1 : 0;
    // The three texts are then left as they were; openChosen has emptied them before it calls
    // this.
    if (!presets.UsePresetValues)
        return; // "Continue" unchecked and "Skip It" hand over nothing
    PresetInstitution = presets.PresetInstitution.toStdString();
    PresetWaitListType = presets.PresetWaitListType.toStdString();
    PresetTypeModifier = presets.PresetTypeModifier.toStdString();
}

// Like the two functions after it, passes the records and one preset text on. openChosen calls the
// three in the order type, modifier, institution.
void TFrmMain::waittype() {
    presets::waittype(*records_, QString::fromStdString(PresetWaitListType));
}

void TFrmMain::waitmod() {
    presets::waitmod(*records_, QString::fromStdString(PresetTypeModifier));
}

void TFrmMain::inst() {
    presets::inst(*records_, QString::fromStdString(PresetInstitution));
}

void TFrmMain::signedOn() {
    lblSignedOn->setText(signedOnText(RPCBroker1));
    // The codes of a sign-on with typed codes, kept for the further sessions of a run.
    TTorvoLogin& login = RPCBroker1.LogIn();
    if (!login.AccessCode.empty() && !login.VerifyCode.empty()) {
        wipeHeldCodes();
        heldAccessCode_ = login.AccessCode;
        heldVerifyCode_ = login.VerifyCode;
    }
    WipeSecret(login.AccessCode);
    WipeSecret(login.VerifyCode);
    if (!pendingFile_.isEmpty())
        QTimer::singleShot(0, this,
                           [this, path = std::exchange(pendingFile_, QString())] {
                               guarded([this, &path] { openFile(path); });
                           });
}

void TFrmMain::openAfterSignOn(const QString& path) {
    pendingFile_ = path;
}

void TFrmMain::openFile(const QString& path) {
    // Drops, recent files and the file waiting for the sign-on come through here. With a file
    // already open the request is ignored, so it cannot replace records that are being edited.
    if (state_ == MainState::NoFile)
        openChosen(path);
}

void TFrmMain::showFileInTitle() {
    setWindowFilePath(fileName_);
    const QString caption = QString::fromLatin1(kMainCaption);
    const QString name = QFileInfo(fileName_).fileName();
    // Qt shows its modified sign in place of [*] while the window counts as modified and drops the
    // mark otherwise. A file named list.txt gives the caption followed by " - list.txt". Without a
    // file there is no mark.
    setWindowTitle(fileName_.isEmpty() ? caption : caption + QStringLiteral(" - %1[*]").arg(name));
    setWindowModified(records_->isModified());
}

void TFrmMain::Open1Click() {
    openChosen(QString());
}

void TFrmMain::openChosen(const QString& given) {
    UsePresetValues = 0;
    PresetInstitution.clear();
    PresetWaitListType.clear();
    PresetTypeModifier.clear();
    // Open is only usable with no file, where the print commands are already off.
    Memo1->clear();
    setStatusText(QString());

    ImportPresets presets;
    {
        TFrmOptions options(RPCBroker1, this);
        options.exec();
        presets = options.presets();
        takePresets(presets);
    }

    const QString path =
        given.isEmpty() ? FileDialogs::current().openFileName(this, WindowSettings::lastFolder()) : given;
    if (path.isEmpty()) {
        setStatusText(QString::fromLatin1(kReadyText));
        return;
    }
    Panel1->show();
    records_->clear();
    AdvStringGrid1->setOpeningColumnWidths();
    if (!openDocument(path))
        return;
    fileName_ = path;
    RecentFiles::add(path);
    WindowSettings::rememberFolderOf(path);
    showFileInTitle();
    setStatusText(QStringLiteral("File %1  Record Count: %2").arg(path).arg(records_->rowCount()));
    applyState(MainState::FileOpen);
    if (UsePresetValues == 1) {
        const EditHistory::Group oneStep(*history_);
        document_->presetValues(presets);
    }
    // An interrupted run's verdicts, on the records as that run sent them.
    const JournalRestore restored = document_->restore();
    if (restored.outcome != JournalRestore::NoJournal)
        Dialogs::current().showMessage(messageText(restored.message()), {}, Dialogs::Buttons::Ok,
                                       restored.outcome == JournalRestore::Restored ? Dialogs::Icon::Information
                                                                                    : Dialogs::Icon::Warning);
}

void TFrmMain::Close1Click() {
    if (!maySetRecordsAside())
        return;
    document_->close();
    fileName_.clear();
    showFileInTitle();
    applyState(MainState::NoFile);
    setStatusText(QString::fromLatin1(kReadyText));
}

bool TFrmMain::saveRecords() {
    // A workbook is never written: its records and statuses go to an import file beside it.
    const bool workbook = isWorkbookFile(fileName_);
    const QString path = FileDialogs::current().saveFileName(this, workbook ? importFileBeside(fileName_) : fileName_);
    if (path.isEmpty())
        return false;
    QString journalProblem;
    if (const Result<void> saved = document_->save(path, &journalProblem); !saved) {
        Dialogs::current().showMessage(
            withReason("Cannot Create file " + latin1(path), QString::fromLocal8Bit(saved.reason().c_str())), {},
            Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return false;
    }
    WindowSettings::rememberFolderOf(path);
    if (!journalProblem.isEmpty())
        Dialogs::current().showMessage(messageText(journalProblem), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    return true;
}

void TFrmMain::dropJournal() {
    if (const Result<void> dropped = document_->setAside(); !dropped)
        Dialogs::current().showMessage(dropped.reason(), {}, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

// Opens the file for editing or, when another program holds it and the user agrees, read-only.
bool TFrmMain::openDocument(const QString& path) {
    DocumentHolder holder;
    document_->setSheetChoice({{}, [this](const std::vector<QString>& names) { return askForSheet(this, names); }});
    Result<void> opened = document_->open(path, ImportDocument::Access::Edit, &holder);
    if (!opened && opened.reason().empty()) { // the clerk cancelled the choice of sheet
        setStatusText(QString::fromLatin1(kReadyText));
        return false;
    }
    if (!opened && opened.kind() == FailureKind::Busy &&
        Dialogs::current().showMessage(
            messageText(QStringLiteral("The file %1 is in use by %2.\nOpen it read-only? Its records cannot be "
                                       "imported or saved into it while the other program has it.")
                            .arg(path, holder.text())),
            {}, Dialogs::Buttons::YesNo, Dialogs::Icon::Question) == Dialogs::Answer::Yes)
        opened = document_->open(path, ImportDocument::Access::ReadOnly);
    if (!opened && opened.kind() != FailureKind::Busy)
        Dialogs::current().showMessage(
            withReason("Failed opening file " + latin1(path), QString::fromLocal8Bit(opened.reason().c_str())), {},
            Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    return opened.ok();
}

void TFrmMain::Save1Click() {
    saveRecords();
}

// The gate in front of closing the file, leaving the program and giving up after a lost
// connection. False means that the records must stay; true means that they are unchanged, saved or
// given up, and their journal is dropped.
bool TFrmMain::maySetRecordsAside() {
    if (!records_->isModified()) {
        dropJournal(); // what it holds is in the file
        return true;
    }
    switch (Dialogs::current().showMessage(kUnsavedQuestion, {}, Dialogs::Buttons::SaveDiscardCancel,
                                           Dialogs::Icon::Question)) {
    case Dialogs::Answer::Save:
        // A save that is cancelled or fails counts as a refusal, so the caller does not throw the
        // records away.
        return saveRecords();
    case Dialogs::Answer::Discard:
        dropJournal();
        return true;
    default:
        return false;
    }
}

// The grid prints the rows it shows: with "not imported" on, what is left to fix.
void TFrmMain::Print1Click() {
    GridPrintSettingsDialog dialog(GridPrintSettings::session(), *shown_, this);
    dialog.exec();
}

void TFrmMain::Print2Click() {
    // Only a failure is reported; any other outcome, such as a finished print, needs no message.
    if (printGridWithDialog(*printer_, *shown_, GridPrintSettings::session(), this) == PrintOutcome::Failed)
        Dialogs::current().showMessage(kPrintFailedText, {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

// ---------------------------------------------------------------------------------------------
// 3c. Import run and its log

void TFrmMain::ImporttoTarvik1Click() {
    if (run_)
        return;
    if (keptOffline_) {
        // Connect To and the sign-on as at start, then the context.
        if (!connect() || !RPCBroker1.CreateContext(kWaitListContext))
            return;
        keptOffline_ = false;
        signedOn();
    }
    Memo1->clear();
    Memo1->appendPlainText(QStringLiteral("Successful Imports:"));
    applyState(MainState::RunInProgress);
    // The broker is the run's until it ends: its calls are made on the run's thread.
    keepAliveBeforeRun_ = RPCBroker1.keepAliveTimer().isActive();
    RPCBroker1.keepAliveTimer().stop();
    runError_.reset();
    const int sessions = heldAccessCode_.empty() ? 1 : Sessions1->sessions();
    run_ = std::make_unique<WindowRun>(
        WindowRun::Setup{RPCBroker1, *document_, *runDisplay_, *calls_, sessions,
                         sessions > 1 ? heldAccessCode_ : std::string(), sessions > 1 ? heldVerifyCode_ : std::string()},
        [this](std::exception_ptr failure) { guarded([this, failure] { runEnded(failure); }); });
    run_->start();
}

void TFrmMain::runEnded(std::exception_ptr failure) {
    run_.reset();
    if (keepAliveBeforeRun_ && RPCBroker1.Connected())
        RPCBroker1.keepAliveTimer().start();
    if (closeAfterRun_) {
        closeAfterRun_ = false;
        close();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TFrmMain::wipeHeldCodes() {
    WipeSecret(heldAccessCode_);
    WipeSecret(heldVerifyCode_);
}

void TFrmMain::CheckEntries1Click() {
    HostLists lists;
    try {
        lists = fetchHostLists(RPCBroker1);
    } catch (const EBrokerError& error) {
        // The error's own text: a refused context or an M error is not a failed connection.
        Dialogs::current().showMessage(std::string(kCheckFailedText) + "\n" + error.what(), {},
                                       Dialogs::Buttons::Ok, Dialogs::Icon::Error);
        return;
    }
    marks_->check(std::move(lists));
    checkSummary_->show();
    if (marks_->recordsWithProblems() > 0)
        reasons_->show();
}

void TFrmMain::NotImported1Click(bool onlyNotImported) {
    shown_->setOnlyNotImported(onlyNotImported);
}

void TFrmMain::btnStopClick() {
    // Only a request: the button returns at once, and the run ends by itself after the call under
    // way.
    if (run_)
        run_->requestStop();
}

void TFrmMain::runFinished(const ImportRunResult& result) {
    applyState(MainState::RunFinished);
    if (result.end == ImportRunResult::BrokerError && runError_) {
        // The record whose fate is not known, where the end sort put it.
        QString record;
        if (result.stoppedAt > 0) {
            const int row = result.stoppedAt - 1;
            if (const QModelIndex at = AdvStringGrid1->indexOfRecord(row, PatientColumn); at.isValid())
                AdvStringGrid1->scrollTo(at);
            record = QStringLiteral("\nRecord %1 (%2) was being sent: whether the host stored it is not known.")
                         .arg(result.stoppedAt)
                         .arg(result.stoppedPatient);
        }
        const std::string reason = connectFailureReason(*runError_, {});
        // A connection lost mid-run was there: it could not be kept, not established.
        const std::string headline =
            result.connectionLost ? "The connection to the server was lost during the import." : kConnectFailedText;
        Dialogs::current().showMessage(headline + "\n" + reason + messageText(record), {}, Dialogs::Buttons::Ok,
                                       Dialogs::Icon::Error);
    }
    if (result.end == ImportRunResult::JournalError)
        Dialogs::current().showMessage(
            messageText(QStringLiteral("The import was stopped before the next record: %1\nNothing more was sent. "
                                       "Save the file to keep the statuses.")
                            .arg(QString::fromStdString(result.error))),
            {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

void TFrmMain::Print3Click() {
    if (printPlainTextWithDialog(*printer_, Memo1->toPlainText(), Memo1->font(),
                                 QStringLiteral("Successful Imports"), this) == PrintOutcome::Failed)
        Dialogs::current().showMessage(kPrintFailedText, {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

// ---------------------------------------------------------------------------------------------
// 3d. Grid cell editors

CellEditorRequest TFrmMain::AdvStringGrid1GetEditorType(int ACol, int ARow) {
    // During a run the broker's calls are the run's: the host's lists are not asked for, and the
    // cell is edited as text.
    if (run_ && (ACol == InstitutionColumn || ACol == TypeModifierColumn))
        return {};
    // ARow is the grid's row, which is not the record's while rows are hidden.
    const QString type = AdvStringGrid1->model()->index(ARow, TypeColumn).data(Qt::EditRole).toString();
    return editorRequestFor(RPCBroker1, ACol, type);
}

void TFrmMain::AdvStringGrid1SelectCell(int ACol, int, bool& CanSelect) {
    // The column alone decides, so the row parameter has no name; the answer goes back through the
    // reference.
    CanSelect = canSelectCell(ACol);
}
