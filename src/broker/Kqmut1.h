/*
 * Declares a text chooser and string helpers over the current registry, so callers need not handle
 * an absent value themselves.
 */
#pragma once
#include "Registry.h"

#include <string>
#include <vector>

// Both texts are evaluated before the call, whichever is chosen.
std::string ChooseText(bool condition, const std::string& ifTrue, const std::string& ifFalse);

// The four registry routines, on Registry::current().
std::string RegistryReadString(RootKey root, const std::string& keyPath, const std::string& name);
void RegistryWriteString(RootKey root, const std::string& keyPath, const std::string& name,
                         const std::string& text);
// Writes defaultText back when the value is missing or empty.
std::string RegistryReadStringDefault(RootKey root, const std::string& keyPath, const std::string& name,
                                      const std::string& defaultText);
void RegistryValueNames(RootKey root, const std::string& keyPath, std::vector<std::string>& list);
