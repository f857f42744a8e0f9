#pragma once
// The desktop forms of the platform seams: the hourglass on the application's override cursor
// and message boxes as QMessageBox. A GUI program installs them once at start.
#include "Cursor.h"
#include "Dialogs.h"

class OverrideCursor : public Cursor {
public:
    bool isDefault() const override;
    void showHourglass() override;
    void restoreDefault() override;
};

class MessageBoxDialogs : public Dialogs {
public:
    Answer showMessage(const std::string& text, const std::string& caption, Buttons buttons,
                       Icon icon) override;
};

// Installs both for the life of the object; the headless defaults are back when it goes.
class GuiPlatformScope {
public:
    GuiPlatformScope();
    ~GuiPlatformScope();
    GuiPlatformScope(const GuiPlatformScope&) = delete;
    GuiPlatformScope& operator=(const GuiPlatformScope&) = delete;

private:
    OverrideCursor cursor_;
    MessageBoxDialogs dialogs_;
};
