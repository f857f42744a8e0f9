#include "Help.h"

#include "AccessibleDocument.h"

#include "Dialogs.h"
#include "ScreenFit.h"
#include "Windows1252.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QUrl>

namespace {

// Esc closes the help window, as it closes a dialog.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;
    // The cast relies on show installing this filter on the help window, a widget. Returning true
    // consumes the Esc key; every other event goes on to the browser.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        static_cast<QWidget*>(watched)->close();
        return true;
    }
};

Help* installedHelp = nullptr;
std::string applicationFile;

// Asked for at each lookup rather than stored, because applicationDirPath needs the application
// object to exist.
QStringList programHelpFolders() {
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/help"), dir + QStringLiteral("/../share/tarvik/help")};
}

} // namespace

const std::string& Help::applicationHelpFile() {
    return applicationFile;
}

void Help::setApplicationHelpFile(const std::string& helpFile) {
    applicationFile = helpFile;
}

void Help::jumpToTopic(const std::string& topicId) {
    current().showTopic(applicationFile, topicId);
}

void Help::jumpToContext(int context) {
    current().showContext(applicationFile, context);
}

Help& Help::current() {
    static HtmlHelp fallback;
    return installedHelp ? *installedHelp : fallback;
}

void Help::install(Help* help) {
    installedHelp = help;
}

HtmlHelp::HtmlHelp(QStringList folders) : folders_(std::move(folders)) {}

HtmlHelp::~HtmlHelp() {
    // The built-in instance outlives the application object; widgets go only while it exists.
    if (QCoreApplication::instance())
        delete window_;
}

void HtmlHelp::showTopic(const std::string& helpFile, const std::string& topicId) {
    show(helpFile, fromWindows1252(topicId));
}

void HtmlHelp::showContext(const std::string& helpFile, int context) {
    show(helpFile, QStringLiteral("context%1").arg(context));
}

QString HtmlHelp::pageOf(const std::string& helpFile) const {
    // Settings may hold folder names with backslashes, as the desktop writes them.
    QString path = fromWindows1252(helpFile).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return {};
    // The ending is dropped whatever its case, so "DIR\GUIDE.HLP" becomes "DIR/GUIDE" and then
    // "DIR/GUIDE.html". Any other ending stays: "notes.txt" becomes "notes.txt.html".
    if (path.endsWith(QStringLiteral(".hlp"), Qt::CaseInsensitive))
        path.chop(4);
    path += QStringLiteral(".html");
    QStringList candidates;
    // A path with a folder in it skips the help folders; a relative one is then looked up from the
    // current directory.
    if (QFileInfo(path).isAbsolute() || path.contains(QLatin1Char('/'))) {
        candidates << path;
    } else {
        for (const QString& folder : folders_.isEmpty() ? programHelpFolders() : folders_)
            candidates << QDir(folder).filePath(path);
    }
    // The first existing file wins, so the order of the folders is their priority.
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    return {};
}

void HtmlHelp::show(const std::string& helpFile, const QString& anchor) {
    const QString page = pageOf(helpFile);
    if (page.isEmpty()) {
        Dialogs::current().showMessage("Cannot find the help file " + helpFile + ".", "Help",
                                       Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return;
    }
    // A window opened from a modal dialog belongs to it, or the dialog would block its input.
    QWidget* owner = QApplication::activeModalWidget();
    if (window_ && window_->parentWidget() != owner)
        window_->setParent(owner, Qt::Window);
    if (!window_) {
        window_ = new QTextBrowser(owner);
        window_->setWindowFlag(Qt::Window);
        window_->setObjectName(QStringLiteral("HelpWindow"));
        readAsDocument(*window_);
        window_->setOpenExternalLinks(true);
        window_->installEventFilter(new EscapeCloses(window_));
        window_->resize(560, 600);
        // Placed by the program: a window manager's own placement may run past the screen's end.
        if (const QScreen* screen = window_->screen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
        keepOnScreen(*window_);
    }
    QUrl url = QUrl::fromLocalFile(page);
    url.setFragment(anchor);
    window_->setSource(url);
    window_->setWindowTitle(window_->documentTitle().isEmpty() ? QStringLiteral("Help")
                                                               : window_->documentTitle());
    // Above a window that stays on top (Connect To, the sign-on window), or it would open under it.
    const bool onTop = owner && owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    window_->show();
    window_->raise();
    window_->activateWindow();
}
