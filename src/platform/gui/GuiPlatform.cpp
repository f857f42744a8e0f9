/*
 * Backs the Cursor and Dialogs interfaces with Qt's application-wide cursor stack and a modal
 * QMessageBox. GuiPlatformScope owns one object of each kind and registers their addresses, so
 * callers reach them only while the scope lives. A message is converted from Windows-1252, shown,
 * and its button translated back into an Answer before showMessage returns.
 */
#include "GuiPlatform.h"

#include "Windows1252.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>

bool OverrideCursor::isDefault() const { return QGuiApplication::overrideCursor() == nullptr; }

// Each call pushes another entry on Qt's stack of override cursors, so calls nest.
void OverrideCursor::showHourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void OverrideCursor::restoreDefault() {
    // One restore pops just one entry: after two showHourglass calls the loop runs twice. It
    // empties the whole stack, including entries pushed by other code.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

Dialogs::Answer MessageBoxDialogs::showMessage(const std::string& text, const std::string& caption,
                                               Buttons buttons, Icon icon) {
    // Owned by the window it is shown from, so that it opens above it even when that window
    // stays on top (the sign-on window).
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    QMessageBox box(owner);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setText(fromWindows1252(text));
    // An empty caption falls back to the application's name.
    box.setWindowTitle(caption.empty() ? QApplication::applicationName() : fromWindows1252(caption));
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case Buttons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case Buttons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case Buttons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case Buttons::SaveDiscardCancel:
        box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // Enter means Save, while Esc or closing the window means Cancel, so dismissing the box
        // never discards anything.
        box.setDefaultButton(QMessageBox::Save);
        box.setEscapeButton(QMessageBox::Cancel);
        // Not every platform theme gives these texts a mnemonic.
        box.button(QMessageBox::Save)->setText(QStringLiteral("&Save"));
        box.button(QMessageBox::Discard)->setText(QStringLiteral("&Discard"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Cancel"));
        break;
    }
    // Ok has no case here: a pressed Ok goes to default and leaves through the inner default as
    // Answer::Ok. A new button needs its own case, or it would be answered as if the box had been
    // closed.
    switch (box.exec()) {
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Save: return Answer::Save;
    case QMessageBox::Discard: return Answer::Discard;
    default:
        // Closed without a button: the answer that changes nothing.
        switch (buttons) {
        case Buttons::YesNo: return Answer::No;
        case Buttons::SaveDiscardCancel: return Answer::Cancel;
        default: return Answer::Ok;
        }
    }
}

GuiPlatformScope::GuiPlatformScope() {
    Cursor::install(&cursor_);
    Dialogs::install(&dialogs_);
}

// The body runs before the members are destroyed, so neither install still points at cursor_ or
// dialogs_ when they go.
GuiPlatformScope::~GuiPlatformScope() {
    Dialogs::install(nullptr);
    Cursor::install(nullptr);
}
