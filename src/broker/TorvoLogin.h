#pragma once
// The broker's login object (credentials and outcome of a sign-on) and user object (details of
// the signed-on user).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TRPCBroker;

// Which credential the silent sign-on sends.
enum TLoginMode : std::uint8_t { lmAVCodes = 0, lmAppHandle = 1, lmNTToken = 2 };

class TTorvoLogin {
public:
    explicit TTorvoLogin(TRPCBroker* owner = nullptr);
    virtual ~TTorvoLogin(); // overwrites the codes before their memory is released
    TTorvoLogin(const TTorvoLogin&) = delete;
    TTorvoLogin& operator=(const TTorvoLogin&) = delete;

    // Calls OnLoginFailure with this object when one is attached; otherwise raises broker
    // error 20004 "Sign-on was not completed.".
    virtual void LoginFailed();

    TRPCBroker* owner() const { return owner_; }

    // Secrets: never logged, printed or shown.
    std::string AppHandle;
    std::string AccessCode;
    std::string VerifyCode;

    std::string Division; // division number to select silently when PromptDivision is false
    TLoginMode Mode = lmAVCodes;
    std::vector<std::string> DivisionList; // the raw "ZNS DIVISION GET" reply of the silent path
    std::function<void(TTorvoLogin&)> OnLoginFailure;
    bool MultiDivision = false;
    std::string UserNumber;
    std::string ErrorText; // reason of the last failure; the broker appends it to LastError
    bool PromptDivision = false;

private:
    TRPCBroker* owner_;
};

// Overwrites a secret's characters in place, then empties it.
void WipeSecret(std::string& secret);

// Details of the signed-on user, lines 0 to 7 of "ZNS GET USER INFO"; Division also receives the
// division chosen at sign-on.
class TTorvoUser {
public:
    std::string Info0;
    std::string Info1;
    std::string Info2;
    std::string Division;
    std::string Info4;
    std::string Info5;
    std::string Info6;
    std::string Info7;
};
