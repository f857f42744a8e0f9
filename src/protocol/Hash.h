#pragma once
#include <array>
#include <string>

// The substitution table shared with the host: 20 rows, each an ordering of the 94 printable
// characters from the space to the tilde without the caret.
constexpr int kCipherRowCount = 20;
extern const std::array<const char*, kCipherRowCount> kCipherRows;

// Marker character (32 + row a), text translated from row a to row b, marker (32 + row b);
// a and b chosen at random and different.
std::string Encrypt(const std::string& plain);
// Encrypt with the rows chosen by the caller (0 to kCipherRowCount - 1, else std::out_of_range);
// Encrypt calls it with two different random rows.
std::string encryptWith(const std::string& plain, int a, int b);

// The host's side: reverses Encrypt. Texts shorter than two characters or with markers outside
// the table come back as they are. The client never calls it.
std::string decrypt(const std::string& encrypted);
