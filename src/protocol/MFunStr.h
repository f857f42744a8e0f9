#pragma once
#include <string>

// The number-th field (counted from 1) of text, fields separated by delim (one or more characters).
std::string Piece(const std::string& text, const std::string& delim, int number = 1);

// text with every character found in from replaced by the character at the same position of to
// (dropped when to is shorter); characters not in from are kept.
std::string Translate(const std::string& text, const std::string& from, const std::string& to);
