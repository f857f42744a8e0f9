#pragma once
// Sign-on codes for unattended runs, from a file only its owner can read (as psql treats
// ~/.pgpass) or from systemd's credentials. A credentials file holds lines "access-code=CODE" and
// "verify-code=CODE"; blank lines and lines beginning with '#' are passed over. In
// $CREDENTIALS_DIRECTORY (LoadCredential= of a service) the files tarvik-access-code and
// tarvik-verify-code each hold one code.
#include <optional>
#include <string>

struct SignOnCodes;

// The default credentials file: $XDG_CONFIG_HOME/tarvik/credentials (~/.config/...).
std::string defaultCredentialsFile();

// Reads the codes of a credentials file. nullopt, with the reason in error, when the file cannot
// be read, is no regular file of this account, can be read or written by others, or lacks a code.
std::optional<SignOnCodes> readCredentialsFile(const std::string& path, std::string& error);

// The codes in $CREDENTIALS_DIRECTORY; nullopt without an error when it is unset or holds neither
// file, nullopt with an error when it holds only one or a file cannot be read.
std::optional<SignOnCodes> readSystemdCredentials(std::string& error);
