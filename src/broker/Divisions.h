#pragma once
// The division calls without a window: the query and the choice sent to the host.
#include <string>

class TRPCBroker;

// Calls "ZNS DIVISION GET" with the parameters the broker holds and keeps line 0, as an
// integer, as DivisionCount (EConvertError when it is not one). The reply stays in Results.
int GetDivisions(TRPCBroker& broker);
// N of the last division query, kept for the life of the process.
int DivisionCount();

// Silent path: true when the user has divisions; LogIn.DivisionList then holds the reply and
// LogIn.MultiDivision is set.
bool QueryDivisions(TRPCBroker& broker);
// Sends one division number ("ZNS DIVISION SET"); false with LogIn.ErrorText "Invalid Division"
// when the host does not accept it.
bool SetDivision(const std::string& number, TRPCBroker& broker);
