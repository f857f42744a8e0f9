/*
 * Provides the broker's sign-on and division prompts as Qt windows. runSignOnWindow gives the
 * window its broker before PrepareSignon, which calls the host through it, and shows the window
 * only when that step asks for it; Tag then tells whether the user signed on. SignonUiScope makes
 * this set of prompts the installed one for as long as it lives.
 */
#include "SignonUi.h"

#include "Loginfrm.h"
#include "SelDiv.h"
#include "Trpcb.h"

#include <QApplication>
#include <QMainWindow>

bool WindowBrokerUi::runSignOnWindow(TRPCBroker& broker) {
    TfrmSignon frmSignon;
    RestoreApplication();
    frmSignon.setBroker(&broker);
    try {
        if (!PrepareSignon(frmSignon))
            return true;
    } catch (const ESignonSetupFailed& error) {
        broker.LogIn().ErrorText = error.what();
        return false;
    }
    RestoreApplication();
    frmSignon.exec();
    return frmSignon.Tag == 1;
}

bool WindowBrokerUi::selectDivision(const std::string& preset, TRPCBroker& broker) {
    return SelectDivision(preset, broker);
}

bool WindowBrokerUi::chooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker) {
    return ChooseDivision(divisionList, broker);
}

bool WindowBrokerUi::restoreApplication() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    bool minimised = false;
    for (QWidget* window : windows) {
        if (window->isMinimized()) {
            window->showNormal();
            minimised = true;
        }
    }
    // Hidden main windows are shown only when no window was minimised; other hidden top-level
    // windows stay hidden.
    if (!minimised) {
        for (QWidget* window : windows)
            if (qobject_cast<QMainWindow*>(window) && window->isHidden())
                window->show();
    }
    return true;
}

SignonUiScope::SignonUiScope() {
    BrokerUi::install(&ui_);
}

SignonUiScope::~SignonUiScope() {
    BrokerUi::install(nullptr);
}
