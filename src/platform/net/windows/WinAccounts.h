#pragma once
// What the Windows sides of net and os share: UTF-8 and UTF-16 text, this process's account
// (its SID), the name Windows logs an account on with, and DACLs: who else a DACL lets in, and a
// DACL for this account alone. Only the Windows files include it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <memory>
#include <string>

namespace win {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& text);
// The system's words for an error number (GetLastError's), without the closing period.
std::string errorText(DWORD error);

// The SID of the account this process runs as, as bytes; empty when it cannot be read.
std::string currentSid();
// The SID that new objects of this process get as their owner (the account, or the
// administrators for an elevated one).
std::string defaultOwnerSid();
// The SID of the account a process runs as; empty when it cannot be read.
std::string processSid(HANDLE process);
std::string sidBytes(PSID sid);
// "S-1-5-21-..." for a SID's bytes.
std::string sidText(const std::string& sid);
std::string sidFromText(const std::string& text);
// The name Windows logs the account on with: "DOMAIN\name" for a domain's account, the name
// alone for one of this computer; empty when unknown.
std::string accountNameOfSid(const std::string& sid);

// True when the DACL allows any of rights to an account other than owner, this account, the
// system and the administrators; a missing DACL allows everyone.
bool othersAllowed(PACL dacl, PSID owner, ACCESS_MASK rights);
// Rights that let an account add or remove entries of a folder or change a file.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_ADD_SUBDIRECTORY |
                                     FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER |
                                     GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK kAnyRights = kWriteRights | FILE_READ_DATA | GENERIC_READ | GENERIC_EXECUTE;

// A security descriptor whose protected DACL lets in this account alone, for CreateFileW and
// CreateDirectoryW; null when it cannot be made.
class OwnerOnly {
public:
    OwnerOnly();
    ~OwnerOnly();
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return dacl_ ? &attributes_ : nullptr; }
    PACL dacl() const { return dacl_; }

private:
    PACL dacl_ = nullptr;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

// Gives an existing file a protected DACL for this account alone.
bool restrictToThisAccount(const std::string& path);

} // namespace win
