/*
 * Swaps the application's help file while a BrokerHelpFileScope lives and ties the help key to a
 * callback. Nested scopes must end in reverse order, as each puts back the file it found.
 */
#include "BrokerHelp.h"

#include "Help.h"
#include "Kqmut1.h"
#include "Trpcb.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

std::string BrokerHelpFile() {
    return RegistryReadString(RootKey::LocalMachine, kBrokerRegistryKey, "BrokerDr") + "\\hobrel.hlp";
}

BrokerHelpFileScope::BrokerHelpFileScope() : previous_(Help::applicationHelpFile()) {
    Help::setApplicationHelpFile(BrokerHelpFile());
}

BrokerHelpFileScope::~BrokerHelpFileScope() {
    Help::setApplicationHelpFile(previous_);
}

void OnHelpKey(QWidget& window, std::function<void()> action) {
    // The window owns the shortcut, so both go together.
    auto* key = new QShortcut(QKeySequence::HelpContents, &window);
    QObject::connect(key, &QShortcut::activated, &window, std::move(action));
}
