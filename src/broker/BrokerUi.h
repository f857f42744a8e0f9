#pragma once
// What the broker has to show goes through this seam: the sign-on window, the division window,
// bringing the application forward, and errors that nobody caught. The GUI installs its
// implementation; headless programs and tests keep the default, which shows no window.
#include <string>
#include <vector>

class TRPCBroker;

class BrokerUi {
public:
    virtual ~BrokerUi() = default;

    // The sign-on window for the broker's connect: shows it when the host asks for one and
    // returns true when the user is signed on. The default sets LogIn.ErrorText to
    // "No sign-on window is available." and returns false.
    virtual bool runSignOnWindow(TRPCBroker& broker);

    // The window path's division step: queries the divisions and, when there are any, lets the
    // user pick one and sends it. True when the step succeeded. The default returns false.
    virtual bool selectDivision(const std::string& preset, TRPCBroker& broker);

    // The silent path's division prompt over the lines of the division reply (queried first when
    // empty). True when a division was picked; the default picks none and sets LogIn.ErrorText
    // to "Invalid Division".
    virtual bool chooseDivision(std::vector<std::string>& divisionList, TRPCBroker& broker);

    // Makes sure the application is on screen before a modal window. The default has nothing
    // to show and returns true.
    virtual bool restoreApplication();

    // An error that reached the event loop (the keep-alive timer's): the platform's default
    // error display. The default shows it through Dialogs.
    virtual void showUnhandledError(const std::string& message);

    static BrokerUi& current();
    static void install(BrokerUi* ui); // not owned; nullptr restores the default
    // For the calling thread only (a session's worker), in place of the one installed for all.
    static void installForThread(BrokerUi* ui);
};
