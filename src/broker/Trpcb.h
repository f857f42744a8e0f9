#pragma once
// The broker component: holds the connection settings, owns (or shares) the connection to the
// host, signs on when it connects, keeps the connection alive and performs the calls. Callers
// set RemoteProcedure, fill Param, call Call and read Results.
#include "TParams.h"
#include "TorvoLogin.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class EBrokerError;
class QTimer;

// Broker defaults and the client agent's directory, under HKEY_LOCAL_MACHINE.
constexpr char kBrokerRegistryKey[] = "Software\\Torvo\\Broker";
constexpr int kDefaultKeepAliveInterval = 81000; // ms, until the host's time-out is known

enum TShowErrorMsgs : std::uint8_t { semRaise = 0, semQuiet = 1 };

class TRPCBroker : public ParamsOwner {
public:
    // Reads ClearParameters, ClearResults, Server and ListenerPort from the registry, writing
    // the defaults back when they are missing; a value that is not a number throws EConvertError.
    TRPCBroker();
    ~TRPCBroker() override; // disconnects
    TRPCBroker(const TRPCBroker&) = delete;
    TRPCBroker& operator=(const TRPCBroker&) = delete;

    std::string ownerComponentName() const override;

    bool ClearParameters() const { return clearParameters_; }
    void setClearParameters(bool value); // true empties Param at once
    bool ClearResults() const { return clearResults_; }
    void setClearResults(bool value); // true empties Results at once
    bool Connected() const { return connected_; }
    // True connects and signs on, false lets go of the connection. Failures are reported as
    // for calls: LastError, then OnFailure, else raised (semRaise) or kept quiet (semQuiet).
    void setConnected(bool value);

    TParams& Param() { return *param_; }
    const std::vector<std::string>& Results() const { return results_; }
    void setResults(const std::vector<std::string>& lines) { results_ = lines; }

    const std::string& RemoteProcedure() const { return remoteProcedure_; }
    void setRemoteProcedure(const std::string& name); // at most 100 characters kept
    const std::string& RpcVersion() const { return rpcVersion_; }
    void setRpcVersion(const std::string& version); // at most 255 characters kept
    const std::string& Server() const { return server_; }
    void setServer(const std::string& server); // at most 255; a different text disconnects first
    int CallTimeLimit() const { return callTimeLimit_; }
    void setCallTimeLimit(int seconds); // never below 30

    TTorvoLogin& LogIn() { return *login_; }
    const TTorvoLogin& LogIn() const { return *login_; }
    TTorvoUser& User() { return *user_; }
    void setUser(TTorvoUser* user); // replaces the reference; not owned (nullptr: the broker's own)

    // Performs the call; the reply lines are appended to Results (emptied first when
    // ClearResults is on).
    virtual void Call();
    // Performs the call and replaces the list's lines by the reply lines.
    virtual void CallToList(std::vector<std::string>& list);
    // Performs the call and returns the reply bytes; the core of every call. The reply text is
    // returned as a string where a desktop broker would hand out a character buffer.
    virtual std::string CallToBuffer();
    virtual std::string CallToString();
    // Opens the named application context ("KQM CREATE CONTEXT"); true exactly for the reply "1".
    virtual bool CreateContext(const std::string& contextName);
    // The keep-alive timer's handler: "KQM IM HERE", leaving the caller's call settings as they were.
    virtual void KeepAlive();

    // Stopped during every call; runs only while connected.
    QTimer& keepAliveTimer() { return *keepAliveTimer_; }

    std::string Name; // component name, used in the parameters' error messages
    bool DebugMode = false;
    int ListenerPort = 9200;
    int Socket = 0; // connection handle; 0 when none
    bool KernelLogIn = true;
    TShowErrorMsgs ShowErrorMsgs = semRaise;
    std::string LastError;
    std::function<void(TRPCBroker&)> OnFailure;
    std::function<void(TRPCBroker&, const std::string&)> OnKeepAliveFailure;

private:
    void connect();
    void abandonConnect(bool openedHere);
    void disconnect();
    void finishCall(bool restartKeepAlive);
    void reportFailure(const EBrokerError& error);
    void onKeepAliveTimer();

    bool clearParameters_ = true;
    bool clearResults_ = true;
    bool connected_ = false;
    bool connecting_ = false;
    std::unique_ptr<TParams> param_;
    std::vector<std::string> results_;
    std::string remoteProcedure_;
    std::string rpcVersion_ = "0";
    std::string server_;
    int callTimeLimit_ = 30;
    std::unique_ptr<QTimer> keepAliveTimer_;
    std::unique_ptr<TTorvoLogin> login_;
    std::unique_ptr<TTorvoUser> ownUser_;
    TTorvoUser* user_;
};

// The window path's broker information step: user details, then the host's time-out, which
// sets the keep-alive interval to 45 % of it when above 14 seconds. A broker error is shown
// ("A problem was encountered getting Broker information.  ") and does not stop the sign-on;
// a time-out that is not a number throws EConvertError.
void GetBrokerInfo(TRPCBroker& broker);

// Brings the application on screen before a modal sign-on window, through the GUI seam.
bool RestoreApplication();

// Calls procedure with no parameters, or with one literal, and returns the broker's Results.
const std::vector<std::string>& CallRemote(TRPCBroker& broker, const std::string& procedure);
const std::vector<std::string>& CallRemote(TRPCBroker& broker, const std::string& procedure,
                                           const std::string& literal);
// Line i of lines, or the empty text when there is none.
std::string LineOf(const std::vector<std::string>& lines, std::size_t i);
