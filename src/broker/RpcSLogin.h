#pragma once
// The sign-on sequence that the broker's connect runs on every new connection: the sign-on
// window through the GUI seam when KernelLogIn is set, else the silent path with the credentials
// of the broker's LogIn.
class TRPCBroker;

// The whole sequence. Leaves Param, RemoteProcedure, RpcVersion, ClearParameters, ClearResults
// and KernelLogIn as they were and Results empty; raises broker error 20004 "Sign-on was not
// completed." when the user is not signed on, LogIn.ErrorText holding the reason.
void SignOn(TRPCBroker& broker);

// The silent path; true when the user is signed on. Errors inside it count as a failure.
bool SilentSignOn(TRPCBroker& broker);
// One validation each ("ZNS AV CODE"); true when the host accepted the credential.
bool ValidateAccessVerify(TRPCBroker& broker);
bool ValidateAppHandle(TRPCBroker& broker); // a reply line 0 that is not a number throws EConvertError
// Fills the broker's User from "ZNS GET USER INFO"; errors are swallowed.
void FetchUserInfo(TRPCBroker& broker);
