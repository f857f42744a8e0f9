#pragma once
// The connection to the host: the call-back handshake, one call exchange under the time limit,
// draining of a late reply, goodbye and close. The transport state is process-wide.
#include "TParams.h"

#include <string>

// Opens a connection; returns its socket handle (above 0). Raises EBrokerError on failure.
int OpenConnection(bool debugMode, const std::string& server, int port, int timeLimitSeconds);

// One call: returns the reply text; firstPacket and secondPacket receive the reply's packets.
std::string CallProcedure(int socket, const std::string& procedure, const std::string& version,
                          TParams& params, int timeLimitSeconds, std::string& firstPacket,
                          std::string& secondPacket);

// Sends "{KQM}" + body in one send and returns the reply text.
std::string SendAndReceive(int socket, const std::string& body);
std::string ReadPacket(int socket);

// Says goodbye and closes; never raises.
void CloseConnection(int socket);
