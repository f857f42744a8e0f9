#include "RpcSLogin.h"

#include "BrokerUi.h"
#include "Convert.h"
#include "Divisions.h"
#include "Hash.h"
#include "Rpcberr.h"
#include "Trpcb.h"
#include "WSockc.h"
#include "WireConstants.h"

#include <exception>
#include <iterator>
#include <string>

namespace {

// The caller's call settings, saved before the sequence and put back on every way out. The
// login object is not restored: it is the broker's own for its whole life, and what the
// sequence wrote into it (ErrorText, UserNumber, the division list) is its outcome.
class SavedBrokerState {
public:
    explicit SavedBrokerState(TRPCBroker& broker)
        : broker_(broker), remoteProcedure_(broker.RemoteProcedure()), rpcVersion_(broker.RpcVersion()),
          clearParameters_(broker.ClearParameters()), clearResults_(broker.ClearResults()),
          kernelLogIn_(broker.KernelLogIn) {
        params_.Assign(broker.Param());
    }
    ~SavedBrokerState() {
        broker_.setClearParameters(clearParameters_);
        broker_.setClearResults(clearResults_);
        broker_.Param().Assign(params_);
        broker_.setRemoteProcedure(remoteProcedure_);
        broker_.setRpcVersion(rpcVersion_);
        broker_.KernelLogIn = kernelLogIn_;
        broker_.setResults({});
    }
    SavedBrokerState(const SavedBrokerState&) = delete;
    SavedBrokerState& operator=(const SavedBrokerState&) = delete;

private:
    TRPCBroker& broker_;
    TParams params_;
    std::string remoteProcedure_;
    std::string rpcVersion_;
    bool clearParameters_;
    bool clearResults_;
    bool kernelLogIn_;
};

// The window path: the sign-on window, then broker information and the division step.
bool WindowSignOn(TRPCBroker& broker) {
    bool signedOn = false;
    try {
        signedOn = BrokerUi::current().runSignOnWindow(broker);
        if (signedOn) {
            GetBrokerInfo(broker);
            if (!BrokerUi::current().selectDivision({}, broker)) {
                signedOn = false;
                broker.LogIn().ErrorText = "Failed to select Division";
            }
        }
    } catch (...) {
        RestoreApplication();
        throw;
    }
    RestoreApplication();
    return signedOn;
}

// "ZNS AV CODE" with one credential; the reply's line 0 tells whether it was accepted.
const std::vector<std::string>& SendCredential(TRPCBroker& broker, const std::string& credential) {
    return CallRemote(broker, kAccessVerifyProcedure, credential);
}

void RecordRefusal(TTorvoLogin& login, const std::vector<std::string>& reply) {
    if (LineOf(reply, 2) == "1")
        login.ErrorText = "Expired Verify Code";
    else if (LineOf(reply, 0) == "0")
        login.ErrorText = "Invalid Access/Verify Codes";
    else
        login.ErrorText = LineOf(reply, 3);
}

} // namespace

void SignOn(TRPCBroker& broker) {
    bool signedOn = false;
    {
        SavedBrokerState saved(broker);
        broker.setClearParameters(true);
        broker.setClearResults(true);
        signedOn = broker.KernelLogIn ? WindowSignOn(broker) : SilentSignOn(broker);
        if (!signedOn) {
            broker.LogIn().LoginFailed(); // raises 20004 unless a handler is attached
            CloseConnection(broker.Socket);
            broker.Socket = 0;
        }
    }
    if (!signedOn)
        RaiseBrokerError("", kSignOnNotCompleted);
}

bool SilentSignOn(TRPCBroker& broker) {
    TTorvoLogin& login = broker.LogIn();
    bool signedOn = false;
    try {
        const auto& setup = CallRemote(broker, kSignonSetupProcedure);
        if (setup.size() > 5 && setup[5] == "1") {
            signedOn = true; // the host already knows this user
            FetchUserInfo(broker);
            return signedOn;
        }
        switch (login.Mode) {
        case lmAVCodes:
            signedOn = ValidateAccessVerify(broker);
            break;
        case lmAppHandle:
            signedOn = ValidateAppHandle(broker);
            break;
        case lmNTToken:
            break;
        }
        if (!signedOn)
            return false;
        login.MultiDivision = QueryDivisions(broker);
        if (!login.MultiDivision)
            return true;
        if (login.PromptDivision) {
            signedOn = BrokerUi::current().chooseDivision(login.DivisionList, broker);
        } else if (!login.Division.empty()) {
            signedOn = SetDivision(login.Division, broker);
        } else {
            signedOn = false;
            login.ErrorText = "No Division Selected";
        }
        if (signedOn)
            FetchUserInfo(broker);
    } catch (const std::exception&) {
        // A failed step leaves the outcome as it was when the step failed.
    }
    return signedOn;
}

bool ValidateAccessVerify(TRPCBroker& broker) {
    TTorvoLogin& login = broker.LogIn();
    std::string codes = login.AccessCode + ";" + login.VerifyCode;
    std::string credential = Encrypt(codes);
    WipeSecret(codes);
    const auto& reply = SendCredential(broker, credential);
    WipeSecret(credential);
    // Compared as text: any user number that sorts after "0", "01" included, is accepted.
    if (LineOf(reply, 0) > "0") {
        login.UserNumber = reply[0];
        return true;
    }
    RecordRefusal(login, reply);
    return false;
}

bool ValidateAppHandle(TRPCBroker& broker) {
    TTorvoLogin& login = broker.LogIn();
    const auto& reply = SendCredential(broker, login.AppHandle);
    if (strToInt(LineOf(reply, 0)) > 0) {
        login.UserNumber = reply[0];
        return true;
    }
    RecordRefusal(login, reply);
    return false;
}

void FetchUserInfo(TRPCBroker& broker) {
    TTorvoUser& user = broker.User();
    std::string* const fields[] = {&user.Info0, &user.Info1, &user.Info2, &user.Division,
                                   &user.Info4, &user.Info5, &user.Info6, &user.Info7};
    try {
        const auto& reply = CallRemote(broker, kUserInfoProcedure);
        for (std::size_t i = 0; i < reply.size() && i < std::size(fields); ++i)
            *fields[i] = reply[i];
    } catch (const std::exception&) {
        // User details are a courtesy: a failure leaves the members as they were.
    }
}
