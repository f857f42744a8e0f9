/*
 * Keeps one error number per thread and turns WinSock code numbers into their names. Socket and
 * lookup functions store a code when they fail, and the caller then reads it on the same thread.
 * The name table is independent of that stored number.
 */
#include "WinSockCodes.h"

#include <unordered_map>

namespace {

// Per thread, so a failure elsewhere can't replace a code before its caller reads it.
thread_local int lastError = WinSockCode::None;

} // namespace

std::string winSockCodeName(int code) {
    // Built once, on the first call, and only read afterwards, so threads can search it together
    // without a lock.
    static const std::unordered_map<int, std::string> names = {
        {10004, "WSAEINTR"},          {10009, "WSAEBADF"},           {10014, "WSAEFAULT"},
        {10022, "WSAEINVAL"},         {10024, "WSAEMFILE"},          {10035, "WSAEWOULDBLOCK"},
        {10036, "WSAEINPROGRESS"},    {10037, "WSAEALREADY"},        {10038, "WSAENOTSOCK"},
        {10039, "WSAEDESTADDRREQ"},   {10040, "WSAEMSGSIZE"},        {10041, "WSAEPROTOTYPE"},
        {10042, "WSAENOPROTOOPT"},    {10043, "WSAEPROTONOSUPPORT"}, {10044, "WSAESOCKTNOSUPPORT"},
        {10045, "WSAEOPNOTSUPP"},     {10046, "WSAEPFNOSUPPORT"},    {10047, "WSAEAFNOSUPPORT"},
        {10048, "WSAEADDRINUSE"},     {10049, "WSAEADDRNOTAVAIL"},   {10050, "WSAENETDOWN"},
        {10051, "WSAENETUNREACH"},    {10052, "WSAENETRESET"},       {10053, "WSAECONNABORTED"},
        {10054, "WSAECONNRESET"},     {10055, "WSAENOBUFS"},         {10056, "WSAEISCONN"},
        {10057, "WSAENOTCONN"},       {10058, "WSAESHUTDOWN"},       {10059, "WSAETOOMANYREFS"},
        {10060, "WSAETIMEDOUT"},      {10061, "WSAECONNREFUSED"},    {10062, "WSAELOOP"},
        {10063, "WSAENAMETOOLONG"},   {10064, "WSAEHOSTDOWN"},       {10065, "WSAEHOSTUNREACH"},
        {10066, "WSAENOTEMPTY"},      {10067, "WSAEPROCLIM"},        {10068, "WSAEUSERS"},
        {10069, "WSAEDQUOT"},         {10070, "WSAESTALE"},          {10071, "WSAEREMOTE"},
        {10091, "WSASYSNOTREADY"},    {10092, "WSAVERNOTSUPPORTED"}, {10093, "WSANOTINITIALISED"},
        {11001, "WSAHOST_NOT_FOUND"}, {11002, "WSATRY_AGAIN"},       {11003, "WSANO_RECOVERY"},
        {11004, "WSANO_DATA"},
    };
    const auto it = names.find(code);
    // System errors without a WinSock counterpart arrive here unchanged: ENOENT stays 2, isn't in
    // the table and gives an empty name.
    return it != names.end() ? it->second : std::string();
}

// Reading doesn't clear the code, and a successful send leaves an older one standing, so it means
// something only right after a failure.
int lastSocketError() {
    return lastError;
}

// Overwrites unconditionally, None included: receive stores None on an orderly close so that no
// earlier failure shows through.
void setLastSocketError(int code) {
    lastError = code;
}
