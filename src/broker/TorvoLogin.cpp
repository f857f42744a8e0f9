/*
 * Blanks the stored credentials when the login object is destroyed, and passes a failed sign-on
 * either to the attached handler or up the stack as a broker error.
 */
#include "TorvoLogin.h"

#include "Rpcberr.h"

TTorvoLogin::TTorvoLogin(TRPCBroker* owner) : owner_(owner) {}

TTorvoLogin::~TTorvoLogin() {
    WipeSecret(AppHandle);
    WipeSecret(AccessCode);
    WipeSecret(VerifyCode);
}

void TTorvoLogin::LoginFailed() {
    if (OnLoginFailure)
        OnLoginFailure(*this);
    else
        RaiseBrokerError("", kSignOnNotCompleted);
}

void WipeSecret(std::string& secret) {
    // volatile keeps the stores from being dropped as dead writes.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i)
        p[i] = '\0';
    secret.clear();
}
