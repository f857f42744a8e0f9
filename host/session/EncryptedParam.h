#pragma once
// Codes and context names reach the host encrypted (see Hash.h). A text without two valid,
// different marker characters was not encrypted; the host does not take it as a code.
#include <optional>
#include <string>

namespace tarvikhost {

std::optional<std::string> decryptParam(const std::string& encrypted);

} // namespace tarvikhost
