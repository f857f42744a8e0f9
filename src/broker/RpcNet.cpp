#include "RpcNet.h"

#include "Cursor.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QHostInfo>

namespace {

// One host-name lookup context.
struct WinTaskRec {
    bool inUse = false;
    bool busy = false; // a lookup is running; events are being handled meanwhile
    std::string result;
};

constexpr int kContextNumber = 1;
// Each thread has its own: a lookup handles events while it waits, and only its own thread may.
thread_local WinTaskRec lookupContext;

// Gives nullptr for a wrong number and also for the right one before it is opened or after it is
// closed.
WinTaskRec* contextFor(int context) {
    return context == kContextNumber && lookupContext.inUse ? &lookupContext : nullptr;
}

// A host with only IPv6 addresses yields empty text, which lookUp reports as "Unknown!".
std::string firstIPv4(const QHostInfo& info) {
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString().toStdString();
    }
    return {};
}

// Runs the lookup while events go on being handled, and gives its result text.
std::string lookUp(WinTaskRec& task, const std::string& hostName) {
    QEventLoop loop;
    std::string address;
    task.busy = true;
    // The loop is also the context object, so the callback, which captures locals by reference,
    // cannot run after they are gone.
    QHostInfo::lookupHost(QString::fromLatin1(hostName.data(), static_cast<int>(hostName.size())), &loop,
                          [&](const QHostInfo& info) {
                              address = firstIPv4(info);
                              task.busy = false;
                              loop.quit();
                          });
    // Skipped when the callback has already run, since a quit before exec would not end the loop.
    if (task.busy)
        loop.exec();
    return address.empty() ? "Unknown!" : address;
}

} // namespace

int OpenNameLookup() {
    // Opening twice gives the same number and the same record, so one close ends it for both.
    lookupContext.inUse = true;
    return kContextNumber;
}

int LookupHostAddress(int context, const std::string& hostName, std::string& result) {
    result.clear();
    HourglassScope hourglass;
    if (hostName.empty()) {
        result = "No Name to Resolve!";
        return -1;
    }
    WinTaskRec* task = contextFor(context);
    if (task && task->busy) {
        result = "Call in Progress";
        return -1;
    }
    if (!task || !QCoreApplication::instance()) {
        result = "Error in GetHostByName";
        return 0;
    }
    task->result = lookUp(*task, hostName);
    result = task->result;
    return 0;
}

void CloseNameLookup(int context) {
    if (WinTaskRec* task = contextFor(context))
        *task = WinTaskRec{};
}
