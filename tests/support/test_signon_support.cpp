/*
 * Drives modal windows from a test that is itself blocked while they are open. Steps queued with
 * then() wait in order; when a top-level dialog shows, the application-wide event filter compares
 * its name with the front step and either schedules that step or records the dialog as unexpected
 * and rejects it. The fixtures put their registry, dialogs and shell-open hook in place around
 * each test, and the host fixture adds a listening host.
 */
#include "test_signon_support.h"

#include "Loginfrm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace signontest {

// The key code is 0, so only the event's text carries the character; sendEvent returns once it is
// delivered, which keeps the characters in order.
void typeInto(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void pressKey(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
}

ModalScript::ModalScript() {
    qApp->installEventFilter(this);
    guard_.setSingleShot(true);
    guard_.setInterval(20000);
    connect(&guard_, &QTimer::timeout, this, [this] {
        ADD_FAILURE() << "a window was still open when the guard ran out";
        // Emptied first, so that a dialog shown while these close counts as unexpected instead of
        // starting a step.
        steps_.clear();
        while (QWidget* open = QApplication::activeModalWidget()) {
            unexpected.push_back(open->objectName().toStdString());
            static_cast<QDialog*>(open)->reject();
        }
    });
    guard_.start();
}

ModalScript::~ModalScript() {
    qApp->removeEventFilter(this);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // queue.
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " window(s) never came up, the first "
                                << steps_.front().first.toStdString();
}

ModalScript& ModalScript::then(const char* objectName, Step step) {
    steps_.emplace_back(QString::fromLatin1(objectName), std::move(step));
    return *this;
}

bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() != QEvent::Show || !dialog || !dialog->isWindow())
        return false;
    QPointer<QDialog> window(dialog);
    if (steps_.empty() || steps_.front().first != dialog->objectName()) {
        unexpected.push_back(dialog->objectName().toStdString());
        QTimer::singleShot(0, dialog, [window] {
            if (window)
                window->reject();
        });
        return false;
    }
    Step step = std::move(steps_.front().second);
    // Removed before it runs: a step that opens another window needs that window's step in front.
    steps_.pop_front();
    // Show arrives before exec() enters its loop; the zero timer holds the step back until events
    // are processed again.
    QTimer::singleShot(0, dialog, [window, step] {
        if (window)
            step(*window);
    });
    return false;
}

void WindowTest::SetUp() {
    Registry::install(&registry);
    Dialogs::install(&dialogs);
    TKQMRichEdit::installShellOpen([this](const QUrl& url) { opened.push_back(url); });
    ui = std::make_unique<SignonUiScope>();
}

void WindowTest::TearDown() {
    ui.reset();
    TKQMRichEdit::installShellOpen({});
    Dialogs::install(nullptr);
    Registry::install(nullptr);
}

void HostWindowTest::SetUp() {
    WindowTest::SetUp();
    ASSERT_TRUE(host.listen()) << host->server().errorString();
}

void HostWindowTest::TearDown() {
    host->server().stop(); // its connections end before the windows' seams go
    WindowTest::TearDown();
}

std::unique_ptr<TRPCBroker> HostWindowTest::makeBroker() {
    auto broker = std::make_unique<TRPCBroker>();
    broker->setServer("127.0.0.1");
    broker->ListenerPort = host->server().port();
    broker->KernelLogIn = true;
    broker->ShowErrorMsgs = semQuiet;
    return broker;
}

// Captures copies, because the step runs long after this call has returned.
ModalScript::Step HostWindowTest::signOnWith(const std::string& access, const std::string& verify) {
    return [access, verify](QDialog& window) {
        typeInto(child<QLineEdit>(window, "accessCode"), QString::fromStdString(access));
        typeInto(child<QLineEdit>(window, "verifyCode"), QString::fromStdString(verify));
        child<QPushButton>(window, "btnOk")->click();
    };
}

} // namespace signontest
