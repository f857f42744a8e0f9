#pragma once
// The accounts of this computer as far as local sockets care: who we are, who owns a folder and
// who else may write in it.
#include <cstdint>
#include <string>

std::uint32_t currentAccountId();
// The account's login name; empty when the system knows none.
std::string accountName(std::uint32_t accountId);

struct FolderAccess {
    bool exists = false;
    std::uint32_t owner = 0;
    bool writableByOthers = false; // another account (its group, or everyone) may add or remove files
};
FolderAccess folderAccess(const std::string& folder);

struct FileStatus {
    bool exists = false;
    bool isSocket = false;
    std::uint32_t owner = 0;
};
// The file itself: a link is not followed.
FileStatus fileStatus(const std::string& path);
