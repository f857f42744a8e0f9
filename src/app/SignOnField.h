#pragma once
// Who and where: the text of the status bar's permanent field once the user has signed on.
#include <QString>

#include <string>
#include <vector>

class TRPCBroker;
class TTorvoUser;

// "NAME on HOST:PORT, DIVISION (NUMBER)", short enough to leave the status text its room; a part
// the host did not give is left out. The division's name comes from the user details, or from the
// list of divisions the host gave at sign-on (lines "ien^name^number^default", after a count).
QString signedOnText(const TTorvoUser& user, const std::vector<std::string>& divisionList,
                     const std::string& server, int port);
QString signedOnText(TRPCBroker& broker);
