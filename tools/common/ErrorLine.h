#pragma once
// A broker failure as one line of a command-line program's standard error:
//   tarvik-import: cannot connect to 127.0.0.1:9200: connection refused (WSAECONNREFUSED)
// The broker's own message runs over several lines and names neither the program nor the server.
#include <exception>
#include <string>

class TRPCBroker;

// The program's name as its messages begin: the application's name, which is the executable's.
std::string programName();

// What failed, why and where, without the program's name: "cannot connect to HOST:PORT: ...",
// "sign-on to HOST:PORT not completed: ...", "HOST:PORT: recv failed: ...". The host's own texts
// keep their bytes. An error that is not the broker's gives its what().
std::string failureReason(const TRPCBroker& broker, const std::exception& error);
// The reason with the server left out, for a failure of a run whose broker is not at hand.
std::string failureReason(const std::exception& error);

// "PROGRAM: " and the reason.
std::string failureLine(const TRPCBroker& broker, const std::exception& error);

// A WinSock code as people say it ("connection refused"); empty for a code without a text.
std::string socketCodeDescription(int code);
