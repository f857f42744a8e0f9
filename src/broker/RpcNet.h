#pragma once
// Asynchronous host-name lookup for the server dialog: events are processed while it waits.
#include <string>

int OpenNameLookup();
// 0 with the dotted address, "Unknown!" or "Error in GetHostByName"; -1 with
// "No Name to Resolve!" or "Call in Progress".
int LookupHostAddress(int context, const std::string& hostName, std::string& result);
void CloseNameLookup(int context);
