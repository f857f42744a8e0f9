/*
 * Turns a broker error and the sign-on's own text into one sentence for the user. The error code
 * picks the branch: an unfinished sign-on is explained from the login text, socket codes and 0 as
 * connection trouble, and anything else as an error the server reported.
 */
#include "ConnectFailure.h"

#include "Rpcberr.h"
#include "WinSockCodes.h"

namespace {

constexpr char kStartAgain[] = "Start the tool again to sign on.";

// What the sign-on sequence writes into LogIn.ErrorText for the ends a user causes or can mend.
std::string signOnReason(const std::string& loginErrorText) {
    if (loginErrorText == "User Cancelled Login Process")
        return std::string("The sign-on was cancelled. ") + kStartAgain;
    // The texts are compared whole and by exact case; one that differs in a single character falls
    // through to the last return and is shown as the host's words.
    if (loginErrorText == "Failed to select Division" || loginErrorText == "Invalid Division" ||
        loginErrorText == "No Division Selected")
        return "No division was chosen. Start the tool again and choose the division to work in.";
    if (loginErrorText == "Invalid Access/Verify Codes")
        return "The access and verify codes were not accepted. Start the tool again and type them anew.";
    if (loginErrorText == "Expired Verify Code")
        return "The verify code has expired and was not changed. Start the tool again and change it.";
    // Tested before the last return, which would otherwise end in a colon with nothing after it.
    if (loginErrorText.empty())
        return std::string("The sign-on was not completed. ") + kStartAgain;
    // The host's own reason, such as a locked access code.
    return "The host refused the sign-on: " + loginErrorText;
}

bool isSocketCode(int code) {
    return !winSockCodeName(code).empty();
}

} // namespace

std::string connectFailureReason(const EBrokerError& error, const std::string& loginErrorText) {
    if (error.Code == kSignOnNotCompleted)
        return signOnReason(loginErrorText);
    // This code and the refused one come before the general socket test, which would give the
    // vaguer "connection was lost" to a code that has a name.
    if (error.Code == WinSockCode::Interrupted)
        return "The server did not answer in time. Check the network and the server, then connect again.";
    if (error.Code == WinSockCode::ConnectionRefused)
        return "The server refused the connection. Check the server name and port in \"Connect To\", "
               "or whether the server is running.";
    // Code 0: the connection ended without a system error (the host closed it).
    if (error.Code == 0 || isSocketCode(error.Code))
        return "The connection to the server was lost" +
               (error.Code == 0 ? std::string() : " (" + error.CodeText + ")") +
               ". Check the network and the server, then connect again.";
    // Action is added in brackets only when there is one, so that no empty "()" ends the line.
    return "The server reported an error: " + error.CodeText + (error.Action.empty() ? "" : " (" + error.Action + ")");
}

// Only words the message and checks nothing: the text "80a" is quoted back as it was given.
std::string badPortReason(const std::string& port) {
    return "The port \"" + port + "\" is not a number from 1 to 65535. Correct the server's entry in "
                                  "\"Connect To\".";
}

std::string unreadableReplyReason() {
    return "The server's reply could not be read. Ask your system manager whether the server is "
           "the right one for this tool.";
}

std::string contextRefusedText(const std::string& context) {
    return "The server is connected and you are signed on, but it did not open the application context \"" +
           context +
           "\" for you: you may not use this tool on this server. Ask your system manager to give "
           "you the option \"" +
           context + "\".";
}
