#pragma once
// Help in the broker's windows: the broker's own help file, which is the application's while such
// a window is open, and the help key.
#include <functional>
#include <string>

class QWidget;

// "hobrel.hlp" in the folder the broker settings name (BrokerDr), as "FOLDER\hobrel.hlp"; just
// "\hobrel.hlp" when no folder is set.
std::string BrokerHelpFile();

// Makes the broker's help file the application's for its lifetime and then restores the one
// that was in force before.
class BrokerHelpFileScope {
public:
    BrokerHelpFileScope();
    ~BrokerHelpFileScope();
    BrokerHelpFileScope(const BrokerHelpFileScope&) = delete;
    BrokerHelpFileScope& operator=(const BrokerHelpFileScope&) = delete;

private:
    std::string previous_;
};

// Runs action when the help key (F1) is pressed anywhere in window.
void OnHelpKey(QWidget& window, std::function<void()> action);
