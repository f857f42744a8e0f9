#include "Trpcb.h"

#include "BrokerConnections.h"
#include "BrokerUi.h"
#include "ClientAgent.h"
#include "Convert.h"
#include "Dialogs.h"
#include "Events.h"
#include "Hash.h"
#include "Kqmut1.h"
#include "RpcSLogin.h"
#include "Rpcberr.h"
#include "WSockc.h"
#include "WinSockCodes.h"
#include "WireConstants.h"
#include "WireProtocol.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

constexpr std::size_t kMaxRemoteProcedure = 100;
constexpr std::size_t kMaxRpcVersion = 255;
constexpr std::size_t kMaxServer = 255;
constexpr int kMinCallTimeLimit = 30;
constexpr int kMinHostTimeOut = 15; // seconds; shorter host time-outs leave the interval as it is

std::string registryDefault(const char* name, const char* defaultText) {
    return RegistryReadStringDefault(RootKey::LocalMachine, kBrokerRegistryKey, name, defaultText);
}

// Codes from network down to socket shut down, a closed connection, a handle that
// names no connection any more (10038) and a connection the transport had to end mean the
// connection is gone.
bool connectionLost(const EBrokerError& error, int socket) {
    // In WinSock's numbering the range is 10050 to 10058: a reset (10054) counts as lost, while a
    // time-out (10060) does not as long as the handle is still open.
    return (error.Code >= WinSockCode::NetworkDown && error.Code <= WinSockCode::Shutdown) ||
           error.Code == WinSockCode::NotSocket || error.Action == "connection lost" ||
           !ConnectionIsOpen(socket);
}

// 45 % of the host's time-out in milliseconds, held to what the timer can take.
int keepAliveIntervalFor(int hostTimeOutSeconds) {
    // Seconds * 1000 * 45 / 100 shortens to * 10 * 45: 180 s gives 81000 ms, 15 s gives 6750 ms.
    // The product is formed in 64 bits because from 4772186 s on it no longer fits an int.
    const long long interval = static_cast<long long>(hostTimeOutSeconds) * 10 * 45;
    return static_cast<int>(std::min<long long>(interval, std::numeric_limits<int>::max()));
}

} // namespace

// user_ takes its pointer from ownUser_, so ownUser_ must stay declared before it in the class.
TRPCBroker::TRPCBroker()
    : param_(std::make_unique<TParams>(this)), keepAliveTimer_(std::make_unique<QTimer>()),
      login_(std::make_unique<TTorvoLogin>(this)), ownUser_(std::make_unique<TTorvoUser>()),
      user_(ownUser_.get()) {
    clearParameters_ = strToInt(registryDefault("ClearParameters", "1")) != 0;
    clearResults_ = strToInt(registryDefault("ClearResults", "1")) != 0;
    server_ = registryDefault("Server", "BROKERSERVER").substr(0, kMaxServer);
    ListenerPort = strToInt(registryDefault("ListenerPort", "9200"));
    keepAliveTimer_->setInterval(kDefaultKeepAliveInterval);
    QObject::connect(keepAliveTimer_.get(), &QTimer::timeout, keepAliveTimer_.get(),
                     [this] { onKeepAliveTimer(); });
    processMessages();
}

// Gives up this broker's share only; a connection that another broker still uses stays open.
TRPCBroker::~TRPCBroker() {
    setConnected(false);
}

std::string TRPCBroker::ownerComponentName() const {
    return Name.empty() ? "TRPCBroker_instance" : Name;
}

void TRPCBroker::setClearParameters(bool value) {
    clearParameters_ = value;
    if (value)
        param_->Clear();
}

void TRPCBroker::setClearResults(bool value) {
    clearResults_ = value;
    if (value)
        results_.clear();
}

void TRPCBroker::setRemoteProcedure(const std::string& name) {
    remoteProcedure_ = name.substr(0, kMaxRemoteProcedure);
}

void TRPCBroker::setRpcVersion(const std::string& version) {
    rpcVersion_ = version.substr(0, kMaxRpcVersion);
}

void TRPCBroker::setServer(const std::string& server) {
    // Cut before the comparison, so a long name that shortens to the current server does not drop
    // the connection.
    std::string value = server.substr(0, kMaxServer);
    if (connected_ && value != server_)
        setConnected(false);
    server_ = std::move(value);
}

void TRPCBroker::setCallTimeLimit(int seconds) {
    callTimeLimit_ = std::max(seconds, kMinCallTimeLimit);
}

void TRPCBroker::setUser(TTorvoUser* user) {
    user_ = user ? user : ownUser_.get();
}

void TRPCBroker::setConnected(bool value) {
    // Both texts are emptied even when the state does not change, so an earlier error is gone
    // after any call to this method.
    LastError.clear();
    login_->ErrorText.clear();
    if (value == connected_ || (value && connecting_))
        return;
    if (value)
        connect();
    else
        disconnect();
}

void TRPCBroker::connect() {
    connecting_ = true;
    bool openedHere = false;
    try {
        if (Socket != 0) {
            // A connection handed over by another broker (CreateContext): share it.
            BrokerConnections::Add(*this);
            // A shared connection skips the sign-on and the empty context, which belong to the
            // broker that opened it.
            keepAliveTimer_->start();
        } else {
            StartClientAgent();
            Socket = OpenConnection(DebugMode, server_, ListenerPort, callTimeLimit_);
            // Set only once OpenConnection has returned: if it throws, there is no handle to
            // close.
            openedHere = true;
            SignOn(*this);
            keepAliveTimer_->start();
            // Must precede CreateContext. The temporary broker used there registers on the same
            // handle and disconnects when it is destroyed; were it the only one registered, it
            // would close the new connection.
            BrokerConnections::Add(*this);
            CreateContext("");
        }
        connected_ = true;
        connecting_ = false;
    } catch (const EBrokerError& error) {
        // Cleaned up before reporting, because reportFailure may throw or run a handler, and the
        // handler should find a disconnected broker.
        abandonConnect(openedHere);
        reportFailure(error);
    } catch (...) {
        abandonConnect(openedHere);
        throw;
    }
}

// Undoes a connect that failed part-way, whatever the failure: a connect flag left set would
// make every later connect do nothing, and a connection opened here would stay open, registered
// and kept alive for nobody.
void TRPCBroker::abandonConnect(bool openedHere) {
    keepAliveTimer_->stop();
    BrokerConnections::Remove(*this);
    if (openedHere)
        CloseConnection(Socket);
    Socket = 0;
    connected_ = false;
    connecting_ = false;
}

// The connection is closed only when no other broker still uses the same one.
void TRPCBroker::disconnect() {
    connected_ = false;
    keepAliveTimer_->stop();
    if (!BrokerConnections::Remove(*this))
        CloseConnection(Socket);
    Socket = 0;
}

// An attached OnFailure takes precedence over semRaise: nothing is thrown after it returns, so the
// caller goes on and has to look at LastError.
void TRPCBroker::reportFailure(const EBrokerError& error) {
    LastError = error.Message;
    if (!login_->ErrorText.empty())
        LastError += "\n" + login_->ErrorText;
    if (OnFailure)
        OnFailure(*this);
    else if (ShowErrorMsgs == semRaise)
        throw error;
}

std::string TRPCBroker::CallToBuffer() {
    LastError.clear();
    setConnected(true);
    if (!connected_ && !connecting_)
        return {}; // the connect failed and has reported its error
    // Remembered rather than assumed: calls made during the sign-on find the timer stopped and
    // must not start it. A restart also begins a full interval, counted from the end of this call.
    bool restartKeepAlive = keepAliveTimer_->isActive();
    keepAliveTimer_->stop();
    std::string reply;
    std::optional<EBrokerError> failure;
    try {
        std::string firstPacket;
        std::string secondPacket;
        reply = CallProcedure(Socket, remoteProcedure_, rpcVersion_, *param_, callTimeLimit_, firstPacket,
                              secondPacket);
        // A non-empty first packet is an error text from the host. It is kept instead of thrown
        // here, so the reply is still returned when reportFailure does not throw.
        if (!firstPacket.empty())
            failure.emplace(firstPacket, "Error Returned", 0, "");
    } catch (const EBrokerError& error) {
        failure = error;
        reply.clear();
        if (connectionLost(error, Socket)) {
            // Comes before reportFailure, since setConnected empties LastError.
            setConnected(false);
            restartKeepAlive = false;
        }
    } catch (...) {
        finishCall(restartKeepAlive);
        throw;
    }
    finishCall(restartKeepAlive);
    if (failure)
        reportFailure(*failure);
    return reply;
}

// Runs after success and failure alike, and before the error is reported, so an OnFailure handler
// already finds the parameters emptied when ClearParameters is on.
void TRPCBroker::finishCall(bool restartKeepAlive) {
    if (clearParameters_)
        param_->Clear();
    if (restartKeepAlive)
        keepAliveTimer_->start();
}

std::string TRPCBroker::CallToString() {
    return CallToBuffer();
}

void TRPCBroker::CallToList(std::vector<std::string>& list) {
    // If the call throws, list keeps its old lines, because the assignment is never reached.
    list = SplitReplyLines(CallToBuffer());
}

void TRPCBroker::Call() {
    if (clearResults_)
        results_.clear();
    // Collected separately because CallToList replaces its argument, whereas Results must keep
    // earlier lines when ClearResults is off.
    std::vector<std::string> lines;
    CallToList(lines);
    results_.insert(results_.end(), lines.begin(), lines.end());
}

// The call is a short-lived borrower's: registered under this broker's key while it lasts, with
// call settings of its own (version "0", the shortest time limit, its own parameter) over this
// broker's connection, reporting as this broker does. A connection it finds lost is left to this
// broker, which still holds the key. It is no broker of its own, so that the call reads no
// settings and handles no events (a session's worker thread makes it too).
bool TRPCBroker::CreateContext(const std::string& contextName) {
    setConnected(true);
    if (Socket == 0)
        return false; // the connect failed and has reported its error
    std::string reply;
    std::optional<EBrokerError> failure;
    {
        const int borrowed = Socket;
        BrokerConnections::Add(BrokerConnections::KeyOf(*this), &borrowed, borrowed);
        struct Release {
            const int& socket;
            ~Release() { BrokerConnections::Remove(&socket, socket); }
        } release{borrowed};
        TParams params(this);
        TParamRecord& name = params[0];
        name.ParamType = ptLiteral;
        name.Value = Encrypt(contextName);
        try {
            std::string firstPacket;
            std::string secondPacket;
            reply = CallProcedure(borrowed, kCreateContextProcedure, "0", params, kMinCallTimeLimit,
                                  firstPacket, secondPacket);
            if (!firstPacket.empty())
                failure.emplace(firstPacket, "Error Returned", 0, "");
        } catch (const EBrokerError& error) {
            failure = error;
            reply.clear();
        }
    }
    if (failure) {
        LastError = failure->Message;
        if (ShowErrorMsgs == semRaise)
            throw *failure;
    }
    return reply == "1";
}

void TRPCBroker::KeepAlive() {
    // The caller's call settings, put back whatever happens.
    struct SavedCall {
        // Must stay the first member: the initialisers below read the caller's settings through
        // it.
        TRPCBroker& broker;
        bool clearParameters = broker.clearParameters_;
        std::string remoteProcedure = broker.remoteProcedure_;
        std::string rpcVersion = broker.rpcVersion_;
        TParams params;
        explicit SavedCall(TRPCBroker& b) : broker(b) { params.Assign(*b.param_); }
        ~SavedCall() {
            // Has to come before Assign, since switching the flag on empties the list that Assign
            // refills.
            broker.setClearParameters(clearParameters);
            broker.param_->Assign(params);
            broker.remoteProcedure_ = remoteProcedure;
            broker.rpcVersion_ = rpcVersion;
        }
    } saved(*this);

    setRemoteProcedure(kKeepAliveProcedure);
    // Empties the caller's parameters, already copied into saved, so the keep-alive sends none.
    setClearParameters(true);
    setRpcVersion(kKeepAliveVersion);
    try {
        // CallToString is used rather than Call so that Results stays as the caller left it.
        CallToString();
    } catch (const EBrokerError& error) {
        // Reached only by errors that reportFailure threw. Without a handler they go on to the
        // caller, which for a timer tick is onKeepAliveTimer.
        if (!OnKeepAliveFailure)
            throw;
        OnKeepAliveFailure(*this, error.Message);
    }
}

// No exception may cross Qt's event loop: one that nobody handled goes to the unhandled-error
// display, as the platform's default handler would show it.
void TRPCBroker::onKeepAliveTimer() {
    try {
        KeepAlive();
    } catch (const std::exception& error) {
        BrokerUi::current().showUnhandledError(error.what());
    } catch (...) {
        BrokerUi::current().showUnhandledError("Unknown error in the keep-alive.");
    }
}

void GetBrokerInfo(TRPCBroker& broker) {
    FetchUserInfo(broker);
    try {
        const auto& lines = CallRemote(broker, kBrokerInfoProcedure);
        if (!lines.empty()) {
            const int hostTimeOut = strToInt(lines[0]);
            if (hostTimeOut >= kMinHostTimeOut)
                broker.keepAliveTimer().setInterval(keepAliveIntervalFor(hostTimeOut));
        }
    } catch (const EBrokerError& error) {
        Dialogs::current().showMessage("A problem was encountered getting Broker information.  " +
                                       error.Message);
    }
}

bool RestoreApplication() {
    return BrokerUi::current().restoreApplication();
}

// The reference is to the broker's own list: the next Call changes it, and with ClearResults off
// older lines stand before the new ones.
const std::vector<std::string>& CallRemote(TRPCBroker& broker, const std::string& procedure) {
    broker.setRemoteProcedure(procedure);
    broker.Call();
    return broker.Results();
}

const std::vector<std::string>& CallRemote(TRPCBroker& broker, const std::string& procedure,
                                           const std::string& literal) {
    // Only slot 0 is filled; parameters left in later slots are not removed.
    TParamRecord& param = broker.Param()[0];
    param.ParamType = ptLiteral;
    param.Value = literal;
    return CallRemote(broker, procedure);
}

// Lets callers read short replies without checking: index 2 of a two-line reply gives an empty
// text.
std::string LineOf(const std::vector<std::string>& lines, std::size_t i) {
    return i < lines.size() ? lines[i] : std::string();
}
