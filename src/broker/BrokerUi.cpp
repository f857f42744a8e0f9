/*
 * Keeps the installed user interface pointer and supplies the answers given when none is
 * installed. A sign-on or division prompt then fails with its reason in LogIn.ErrorText.
 */
#include "BrokerUi.h"

#include "Dialogs.h"
#include "Trpcb.h"

namespace {
BrokerUi* installedUi = nullptr;
} // namespace

bool BrokerUi::runSignOnWindow(TRPCBroker& broker) {
    broker.LogIn().ErrorText = "No sign-on window is available.";
    return false;
}

// Sets no error text: WindowSignOn in RpcSLogin.cpp writes its own when this step fails.
bool BrokerUi::selectDivision(const std::string&, TRPCBroker&) {
    return false;
}

bool BrokerUi::chooseDivision(std::vector<std::string>&, TRPCBroker& broker) {
    broker.LogIn().ErrorText = "Invalid Division";
    return false;
}

bool BrokerUi::restoreApplication() {
    return true;
}

void BrokerUi::showUnhandledError(const std::string& message) {
    Dialogs::current().showMessage(message, {}, Dialogs::Buttons::Ok, Dialogs::Icon::Error);
}

BrokerUi& BrokerUi::current() {
    static BrokerUi fallback;
    return installedUi ? *installedUi : fallback;
}

void BrokerUi::install(BrokerUi* ui) {
    installedUi = ui;
}
