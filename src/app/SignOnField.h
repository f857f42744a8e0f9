#pragma once
// Who and where: the text of the status bar's permanent field once the user has signed on.
#include <QString>

#include <string>

class TRPCBroker;
class TTorvoLogin;
class TTorvoUser;

// "User: NAME   Server: HOST:PORT   Division: NAME (NUMBER)"; a part the host did not give is
// left out. The division's name is known only when the host listed the divisions at sign-on.
QString signedOnText(const TTorvoUser& user, const TTorvoLogin& login, const std::string& server, int port);
QString signedOnText(TRPCBroker& broker);
