#include "APi.h"

#include "Convert.h"
#include "Dialogs.h"
#include "MFunStr.h"
#include "Rpcconf1.h"
#include "SystemText.h"
#include "Trpcb.h"
#include "WireConstants.h"
#include "fConfirmMapping.h"
#include "fRPCBTimer.h"
#include "znesap_TLB.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QSysInfo>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int kComputerNameLength = 200;

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// What the threads of one attempt share. It outlives the attempt as long as a worker that was
// abandoned still runs, so that worker never reaches freed memory; once abandoned it writes
// nothing the main thread reads.
struct ProxyAttempt {
    std::mutex mutex;
    std::string ProxyReply;                 // guarded by mutex
    bool workerBusy = true;                 // guarded; true from the worker's creation to its reply
    bool abandoned = false;                 // guarded; set by the main thread only
    std::atomic<bool> waitRequested{false}; // written by the timer thread only
    QPointer<TfrmTimer> window;             // main thread only
};

// Finish on the main thread: a worker still busy is abandoned.
void abandonBusyWorker(ProxyAttempt& attempt) {
    std::lock_guard<std::mutex> lock(attempt.mutex);
    if (attempt.workerBusy) {
        attempt.abandoned = true;
        attempt.workerBusy = false;
    }
}

// The worker: asks the proxy, stores the reply unless abandoned meanwhile, and has the wait
// window finish. Runs detached; its own hold on the attempt and on the proxy client keeps what
// it touches alive after the main thread has let go of both.
class TMyThread {
public:
    static void Start(std::shared_ptr<ProxyAttempt> attempt, std::shared_ptr<TAPi> client) {
        std::thread([attempt, client] { Execute(attempt, *client); }).detach();
    }

private:
    static void Execute(const std::shared_ptr<ProxyAttempt>& shared, TAPi& client) {
        ProxyAttempt& attempt = *shared;
        std::string reply;
        try {
            reply = client.RequestToken();
        } catch (const std::exception& e) {
            reply = std::string("-1^") + e.what();
        }
        // Under the lock the main thread is still inside the attempt, so the application
        // object is there to take the request.
        std::lock_guard<std::mutex> lock(attempt.mutex);
        if (attempt.abandoned)
            return;
        attempt.ProxyReply = reply;
        attempt.workerBusy = false;
        if (attempt.waitRequested) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [shared] {
                    if (shared->window)
                        shared->window->Timer1Timer();
                },
                Qt::QueuedConnection);
        }
    }
};

// The timer thread: has the main thread run the wait window, waits until it has, then ends the
// main thread's wait. Joined when the object goes.
class TMyTimerThread {
public:
    TMyTimerThread(ProxyAttempt& attempt, std::function<void()> job, QEventLoop& wait)
        : thread_([&attempt, job = std::move(job), &wait] {
              attempt.waitRequested = true;
              QMetaObject::invokeMethod(QCoreApplication::instance(), job, Qt::BlockingQueuedConnection);
              attempt.waitRequested = false;
              QMetaObject::invokeMethod(&wait, &QEventLoop::quit, Qt::QueuedConnection);
          }) {}
    ~TMyTimerThread() { thread_.join(); }
    TMyTimerThread(const TMyTimerThread&) = delete;
    TMyTimerThread& operator=(const TMyTimerThread&) = delete;

private:
    std::thread thread_;
};

// The wait window, on the main thread: shown modally, or in quiet mode kept unseen while its
// timers run, until it finishes.
void runWaitWindow(const std::shared_ptr<ProxyAttempt>& attempt, const std::string& apServer, bool quiet) {
    TfrmTimer form;
    form.setServer(apServer);
    form.setOnFinish([attempt] { abandonBusyWorker(*attempt); });
    attempt->window = &form;
    {
        std::lock_guard<std::mutex> lock(attempt->mutex);
        if (!attempt->workerBusy) // the reply came before the window was up
            QTimer::singleShot(0, &form, &TfrmTimer::Timer1Timer);
    }
    if (quiet) {
        QEventLoop loop;
        QObject::connect(&form, &QDialog::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        form.exec();
    }
    attempt->window = nullptr;
}

// Steps 3 and 4 of an attempt: the reply the main thread may read once the wait is over.
std::string askProxy(std::shared_ptr<TAPi> client, bool quiet) {
    auto attempt = std::make_shared<ProxyAttempt>();
    const std::string apServer = client->APServer();
    attempt->ProxyReply = proxyTimeoutText(apServer);
    QEventLoop wait;
    {
        TMyTimerThread timer(
            *attempt, [attempt, apServer, quiet] { runWaitWindow(attempt, apServer, quiet); }, wait);
        TMyThread::Start(attempt, std::move(client));
        // Only the wait window takes input meanwhile: the sign-on is not to be overtaken by a click.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    std::lock_guard<std::mutex> lock(attempt->mutex);
    return attempt->ProxyReply;
}

} // namespace

TAPi::TAPi() : remotePort_(AuthProxyPort()) {}
TAPi::~TAPi() = default;

void TAPi::setAPServer(const std::string& server) {
    SetConnected(false);
    apServer_ = server;
}

void TAPi::SetConnected(bool value) {
    if (value && !connected_) {
        if (apServer_.empty())
            throw EAuthProxyException("TAPI.SetConnected - internal error - APServer is blank");
        GetProxy();
    } else if (!value && connected_) {
        proxy_.reset();
        connected_ = false;
    }
}

Iznesap1& TAPi::GetProxy() {
    if (!connected_) {
        proxy_ = ConnectProxy(apServer_, remotePort_);
        connected_ = true;
    }
    return *proxy_;
}

std::string TAPi::RequestToken() {
    try {
        return GetProxy().GetToken(HostAddress + "," + std::to_string(HostPort));
    } catch (const std::exception& e) {
        throw std::runtime_error(e.what());
    }
}

std::unique_ptr<Iznesap1> TAPi::ConnectProxy(const std::string& server, int remotePort) {
    try {
        if (namesThisComputer(server, thisComputerName()))
            return Coznesap1::Create();
        return Coznesap1::CreateRemote(server, remotePort);
    } catch (const std::exception&) {
        throw EAuthProxyException("Could not launch or connect to AuthProxy on Server " + server);
    }
}

bool namesThisComputer(const std::string& server, const std::string& computerName) {
    return !computerName.empty() && upper(computerName) == upper(server.substr(0, computerName.size()));
}

std::string thisComputerName() {
    return QSysInfo::machineHostName().left(kComputerNameLength).toStdString();
}

SingleSignOnHooks& singleSignOnHooks() {
    static SingleSignOnHooks hooks{AddressOfServer, {}};
    return hooks;
}

std::string proxyTimeoutText(const std::string& apServer) {
    return "-1^Unable to get response from AuthenicationProxy Server " + apServer + " before timeout.";
}

bool TryProxySignon(SingleSignOnSession& session) {
    TRPCBroker& broker = session.broker;
    const bool quiet = broker.ShowErrorMsgs == semQuiet;
    const std::vector<std::string> setup = broker.Results();
    std::string reply;
    for (std::size_t line = 6; line < setup.size(); ++line) {
        try {
            reply.clear();
            auto client = std::make_shared<TAPi>();
            client->setAPServer(setup[line]);
            client->HostAddress = singleSignOnHooks().addressOfServer(broker.Server());
            client->HostPort = broker.ListenerPort;
            try {
                reply = askProxy(std::move(client), quiet);
            } catch (const std::exception& e) {
                session.EssoErrors.push_back(e.what());
            }
            if (strToInt(Piece(reply, "^", 1)) >= 0) {
                session.EssoErrors.clear();
                break;
            }
            session.EssoErrors.push_back(reply);
        } catch (const std::exception& e) {
            session.EssoErrors.push_back(e.what());
        }
    }
    try {
        if (reply.empty())
            return false;
        const int status = strToInt(Piece(reply, "^", 1));
        const std::string account = Piece(reply, "^", 4);
        const std::string token = Piece(reply, "^", 3);
        if (status == 0)
            return SignonWithToken(broker, token);
        if (status == 1 && !quiet) {
            TfrmConfirmMapping confirm;
            confirm.lblNTName->setText(qtText(account));
            if (confirm.exec() == QDialog::Accepted)
                session.MappingToken = token;
        }
        return false;
    } catch (const std::exception& e) {
        if (!quiet)
            Dialogs::current().showMessage(std::string("Error Encountered during ESSO Signon: ") + e.what());
        return false;
    }
}

bool SignonWithToken(TRPCBroker& broker, const std::string& token) {
    broker.setClearParameters(true);
    broker.setClearResults(true);
    broker.setRemoteProcedure(kTokenSignonProcedure);
    broker.Param()[0].Value = token;
    broker.Param()[0].ParamType = ptLiteral;
    try {
        broker.Call();
    } catch (const std::exception& e) {
        throw EAuthProxyException("Error authenticating with token to Torvo server " + broker.Server() +
                                  " at port " + std::to_string(broker.ListenerPort) + " - " + e.what());
    }
    if (LineOf(broker.Results(), 2).empty())
        throw EAuthProxyException("Signon Setup via Proxy failed - token not accepted");
    broker.setClearParameters(true);
    broker.setClearResults(true);
    broker.setRemoteProcedure(kSignonDetailsProcedure);
    broker.Call();
    const std::string ready = LineOf(broker.Results(), 0);
    if (!ready.empty() && ready != "0")
        return true;
    throw EAuthProxyException("Signon Setup via Proxy to system " + broker.Server() + " failed - " +
                              LineOf(broker.Results(), 3) + " - Error establishing environment");
}

bool RunSingleSignOn(SingleSignOnSession& session) {
    const bool result = !TryProxySignon(session);
    if (!session.EssoErrors.empty()) {
        std::string text = "Unable to Login via ESSO  ";
        for (const std::string& error : session.EssoErrors)
            text += error + "    ";
        Dialogs::current().showMessage(text);
    } else if (!result && singleSignOnHooks().showIntroText) {
        singleSignOnHooks().showIntroText(CallRemote(session.broker, kIntroMessageProcedure));
    }
    return result;
}

void MapAccount(TRPCBroker& broker, const std::string& mappingToken) {
    const std::vector<std::string>& reply = CallRemote(broker, kMapAccountProcedure, mappingToken);
    // A failure the broker only recorded (quiet, or handed to OnFailure) leaves an empty reply,
    // which must not read as a mapping: it ends the step as a raised one does.
    if (!broker.LastError.empty())
        throw std::runtime_error(broker.LastError);
    if (LineOf(reply, 0) == "0")
        Dialogs::current().showMessage("Could not map NT account to Torvo account - " + LineOf(reply, 1), {},
                                       Dialogs::Buttons::Ok, Dialogs::Icon::Error);
    else
        Dialogs::current().showMessage(
            "Your NT account has been mapped to your Torvo account - you will not be "
            "prompted for Torvo signon information for this system in the future",
            {}, Dialogs::Buttons::Ok, Dialogs::Icon::Information);
}
