#include "WinAccounts.h"

#include <aclapi.h>
#include <sddl.h>

namespace win {

std::wstring wide(const std::string& utf8) {
    if (utf8.empty())
        return std::wstring();
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), length);
    return text;
}

std::string utf8(const std::wstring& text) {
    if (text.empty())
        return std::string();
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
    return bytes;
}

std::string errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return utf8(text);
}

std::string sidBytes(PSID sid) {
    if (!sid || !IsValidSid(sid))
        return std::string();
    return std::string(static_cast<const char*>(sid), GetLengthSid(sid));
}

namespace {

// A token's information of one class, as bytes.
std::string tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
    DWORD length = 0;
    GetTokenInformation(token, what, nullptr, 0, &length);
    std::string buffer(length, '\0');
    if (length == 0 || !GetTokenInformation(token, what, buffer.data(), length, &length))
        return std::string();
    return buffer;
}

std::string tokenSid(HANDLE process, TOKEN_INFORMATION_CLASS what) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::string();
    const std::string info = tokenInformation(token, what);
    CloseHandle(token);
    if (info.empty())
        return std::string();
    PSID sid = what == TokenUser ? reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid
                                 : reinterpret_cast<const TOKEN_OWNER*>(info.data())->Owner;
    return sidBytes(sid);
}

PSID asSid(const std::string& bytes) {
    return bytes.empty() ? nullptr : const_cast<char*>(bytes.data());
}

} // namespace

std::string processSid(HANDLE process) {
    return tokenSid(process, TokenUser);
}

std::string currentSid() {
    static const std::string sid = processSid(GetCurrentProcess());
    return sid;
}

std::string defaultOwnerSid() {
    static const std::string sid = tokenSid(GetCurrentProcess(), TokenOwner);
    return sid;
}

std::string sidText(const std::string& sid) {
    wchar_t* text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(asSid(sid), &text))
        return std::string();
    std::string result = utf8(text);
    LocalFree(text);
    return result;
}

std::string sidFromText(const std::string& text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(wide(text).c_str(), &sid))
        return std::string();
    std::string bytes = sidBytes(sid);
    LocalFree(sid);
    return bytes;
}

std::string accountNameOfSid(const std::string& sid) {
    if (sid.empty())
        return std::string();
    wchar_t name[256] = {}, domain[256] = {};
    DWORD nameLength = 256, domainLength = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, asSid(sid), name, &nameLength, domain, &domainLength, &use))
        return std::string();
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD computerLength = MAX_COMPUTERNAME_LENGTH + 1;
    GetComputerNameW(computer, &computerLength);
    if (domainLength == 0 || _wcsicmp(domain, computer) == 0)
        return utf8(name);
    return utf8(std::wstring(domain) + L"\\" + name);
}

bool othersAllowed(PACL dacl, PSID owner, ACCESS_MASK rights) {
    if (!dacl)
        return true;
    const std::string self = currentSid();
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            continue;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
            continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        if (!(allowed->Mask & rights))
            continue;
        PSID sid = &allowed->SidStart;
        if ((owner && EqualSid(sid, owner)) || (!self.empty() && EqualSid(sid, asSid(self))) ||
            IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
            IsWellKnownSid(sid, WinCreatorOwnerSid))
            continue;
        return true;
    }
    return false;
}

namespace {

PACL thisAccountOnlyDacl() {
    const std::string self = currentSid();
    if (self.empty())
        return nullptr;
    EXPLICIT_ACCESSW access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPWSTR>(asSid(self));
    PACL dacl = nullptr;
    if (SetEntriesInAclW(1, &access, nullptr, &dacl) != ERROR_SUCCESS)
        return nullptr;
    return dacl;
}

} // namespace

OwnerOnly::OwnerOnly() : dacl_(thisAccountOnlyDacl()) {
    if (!dacl_)
        return;
    if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, dacl_, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        LocalFree(dacl_);
        dacl_ = nullptr;
        return;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
}

OwnerOnly::~OwnerOnly() {
    if (dacl_)
        LocalFree(dacl_);
}

bool restrictToThisAccount(const std::string& path) {
    OwnerOnly only;
    if (!only.dacl())
        return false;
    std::wstring name = wide(path);
    return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, only.dacl(), nullptr) == ERROR_SUCCESS;
}

} // namespace win
