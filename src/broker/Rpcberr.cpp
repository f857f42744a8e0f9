/*
 * Turns a failed step and its numeric code into an EBrokerError. RaiseBrokerError settles the code
 * first, asking the installed socket source when it is 0, then looks up its text and composes the
 * message. The source is a process-wide pointer that must be installed before code 0 can yield a
 * socket error.
 */
#include "Rpcberr.h"

#include "Cursor.h"
#include "WinSockCodes.h"

#include <unordered_map>
#include <utility>

namespace {

// While this is null, a code of 0 simply stays 0.
SocketErrorSource socketErrorSource = nullptr;

// The broker's own codes; WinSock's are named by the network library.
const std::unordered_map<int, std::string>& codeTexts() {
    static const std::unordered_map<int, std::string> table = {
        {20001, "Insufficient Heap"},
        {20002, "M Error - Use ^YGER"},
        {20004, "Sign-on was not completed."},
        {20005, "BrokerConnections list could not be created"},
        {20006, "RpcVersion cannot be empty.\rDefault is 0 (zero)."},
        {20100, "System was out of memory, executable file was corrupt, or relocations were invalid."},
        {20102, "File was not found."},
        {20103, "Path was not found."},
        {20105, "Attempt was made to dynamically link to a task, or there was a sharing or "
                "network-protection error."},
        {20106, "Library required separate data segments for each task."},
        {20108, "There was insufficient memory to start the application."},
        {20110, "Windows version was incorrect."},
        {20111, "Executable file was invalid. Either it was not a Windows application or there was "
                "an error in the .EXE image."},
        {20112, "Application was designed for a different operating system."},
        {20201, "Remote procedure not registered to application."},
    };
    return table;
}

} // namespace

EBrokerError::EBrokerError(std::string message, std::string action, int code, std::string codeText)
    : Message(std::move(message)), Action(std::move(action)), Code(code), CodeText(std::move(codeText)) {}

// An empty action, as SignOn passes, leaves nothing after "Function was: ".
std::string BrokerErrorMessage(const std::string& action, const std::string& codeText) {
    return "Error encountered.\r\nFunction was: " + action + "\r\nError was: " + codeText;
}

std::string BrokerErrorCodeText(int code) {
    // Network names come first, then the broker's table, then the digits: 20004 gives "Sign-on was
    // not completed." unless the network library names it, and a code unknown to both, say 4711,
    // gives "4711".
    if (std::string name = winSockCodeName(code); !name.empty())
        return name;
    const auto& table = codeTexts();
    const auto it = table.find(code);
    return it != table.end() ? it->second : std::to_string(code);
}

void SetSocketErrorSource(SocketErrorSource source) { socketErrorSource = source; }

void RaiseBrokerError(const std::string& action, int code) {
    // Done before the throw, which would otherwise leave a busy cursor on screen.
    Cursor::current().restoreDefault();
    // The source is called once and its answer kept, because asking it has side effects.
    if (code == 0)
        code = socketErrorSource ? socketErrorSource() : 0;
    // Comes after the query on purpose of order: a caller's -1 becomes 0 without asking the
    // source, and a negative answer from the source becomes 0 too.
    if (code < 0)
        code = 0;
    const std::string codeText = BrokerErrorCodeText(code);
    throw EBrokerError(BrokerErrorMessage(action, codeText), action, code, codeText);
}
