/*
 * Gives the answers used where no window is available, and chooses the object that serves a
 * caller. current() prefers the calling thread's own, then the one installed for the process, then
 * a static fallback, so it always returns a usable reference.
 */
#include "BrokerUi.h"

#include "Dialogs.h"
#include "Trpcb.h"

#include <atomic>

namespace {
// Atomic because threads may call current() during an install(); only the pointer is covered, so
// the object must outlive its users.
std::atomic<BrokerUi*> installedUi{nullptr};
thread_local BrokerUi* threadUi = nullptr;
} // namespace

bool BrokerUi::runSignOnWindow(TRPCBroker& broker) {
    broker.LogIn().ErrorText = "No sign-on window is available.";
    return false;
}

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
    if (threadUi)
        return *threadUi;
    BrokerUi* installed = installedUi.load();
    return installed ? *installed : fallback;
}

void BrokerUi::installForThread(BrokerUi* ui) {
    threadUi = ui;
}

void BrokerUi::install(BrokerUi* ui) {
    installedUi = ui;
}
