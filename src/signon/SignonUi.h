#pragma once
// The broker's windows on Qt Widgets: the sign-on window, the division window and bringing the
// application forward. The desktop tool installs it at start, together with GuiPlatformScope.
#include "BrokerUi.h"

class WindowBrokerUi : public BrokerUi {
public:
    // The window path of the sign-on: the set-up step, then the sign-on window when the host asks
    // for it. A set-up that fails ends the sign-on as not completed, its message in ErrorText.
    bool runSignOnWindow(TRPCBroker& broker) override;
    bool selectDivision(const std::string& preset, TRPCBroker& broker) override;
    bool chooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker) override;
    // Restores a minimised application, or shows a hidden main window.
    bool restoreApplication() override;
};

// Installs a WindowBrokerUi for its lifetime; the headless default is back when it goes.
class SignonUiScope {
public:
    SignonUiScope();
    ~SignonUiScope();
    SignonUiScope(const SignonUiScope&) = delete;
    SignonUiScope& operator=(const SignonUiScope&) = delete;

private:
    WindowBrokerUi ui_;
};
