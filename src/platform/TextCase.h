#pragma once
#include <string>

// The platform's case-insensitive text comparison: two texts match without regard to letter
// case when their folded forms are equal. Folds ASCII and Latin-1 letters (single-byte text).
std::string foldCase(const std::string& text);
