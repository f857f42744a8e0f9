#pragma once
#include <exception>
#include <string>

// The one error kind of the broker: the failed step, a code and the code's text.
class EBrokerError : public std::exception {
public:
    EBrokerError(std::string message, std::string action, int code, std::string codeText);

    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
    std::string Action;
    int Code;
    std::string CodeText;
};

// "Error encountered.\r\nFunction was: <action>\r\nError was: <code text>".
std::string BrokerErrorMessage(const std::string& action, const std::string& codeText);
// The table's text for a code, or the code in decimal digits.
std::string BrokerErrorCodeText(int code);

// Resets the cursor to the default and raises the error. A code of 0 stands for the current
// socket error, taken from the installed source (which also applies that error's side effects,
// such as marking a late reply for draining); a code below 0 becomes 0.
[[noreturn]] void RaiseBrokerError(const std::string& action, int code);

// The transport installs the function that yields the current socket error code.
using SocketErrorSource = int (*)();
void SetSocketErrorSource(SocketErrorSource source);

// The system's own codes used by this project.
constexpr int kMError = 20002;           // "M Error - Use ^YGER"
constexpr int kSignOnNotCompleted = 20004;
constexpr int kStoreConnection = 20005;
