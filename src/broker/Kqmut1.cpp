/*
 * Wraps the current registry in plain string routines that turn a missing value into empty text
 * and can fill in a default.
 */
#include "Kqmut1.h"

std::string ChooseText(bool condition, const std::string& ifTrue, const std::string& ifFalse) {
    return condition ? ifTrue : ifFalse;
}

std::string RegistryReadString(RootKey root, const std::string& keyPath, const std::string& name) {
    // A missing value and a stored empty one look the same to the caller.
    return Registry::current().readString(root, keyPath, name).value_or(std::string());
}

void RegistryWriteString(RootKey root, const std::string& keyPath, const std::string& name,
                         const std::string& text) {
    // A root that cannot be written (no rights) refuses silently; callers carry on with the value.
    Registry::current().writeString(root, keyPath, name, text);
}

// Reading can also write: a missing or empty value is replaced by defaultText in the registry, so
// the next read finds it there.
std::string RegistryReadStringDefault(RootKey root, const std::string& keyPath, const std::string& name,
                                      const std::string& defaultText) {
    const std::string value = RegistryReadString(root, keyPath, name);
    if (!value.empty())
        return value;
    RegistryWriteString(root, keyPath, name, defaultText);
    return defaultText;
}

void RegistryValueNames(RootKey root, const std::string& keyPath, std::vector<std::string>& list) {
    // Replaces what the list held; nothing is appended.
    list = Registry::current().valueNames(root, keyPath);
}
