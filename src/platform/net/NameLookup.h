#pragma once
// Host names: the one IPv4 lookup, the workstation's own name and the canonical name of a host.
// Failures leave the WinSock code in lastSocketError().
#include <string>

// The first IPv4 address of a name in dotted form; a dotted address is taken as it is, and an
// empty name is the address that stands for every interface.
bool resolveIPv4(const std::string& name, std::string& dottedAddress);
// The workstation's own host name.
bool localHostName(std::string& name);
// The official (canonical) name the lookup gives for a host name, or the name itself when the
// lookup gives none.
std::string officialHostName(const std::string& name);
