#pragma once
// Hierarchical string settings in place of the Windows registry: two roots, key paths with
// backslashes ("Software\Torvo\Broker"), string values. Implementations: SettingsRegistry
// (QSettings) for the program, MemoryRegistry for tests.
#include <optional>
#include <string>
#include <vector>

enum class RootKey { LocalMachine, CurrentUser };

class Registry {
public:
    virtual ~Registry() = default;

    virtual bool keyExists(RootKey root, const std::string& keyPath) const = 0;
    // nullopt when the key or the value does not exist.
    virtual std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                                  const std::string& name) const = 0;
    // Creates the key when absent. Returns false (and writes nothing) when the root cannot be written.
    virtual bool writeString(RootKey root, const std::string& keyPath, const std::string& name,
                             const std::string& value) = 0;
    virtual bool deleteValue(RootKey root, const std::string& keyPath, const std::string& name) = 0;
    // Names of the key's values in the store's order; empty for a missing key.
    virtual std::vector<std::string> valueNames(RootKey root, const std::string& keyPath) const = 0;

    // The process-wide registry every unit reads and writes. Until one is installed it is an
    // empty MemoryRegistry, so that nothing touches the machine's real settings by accident.
    static Registry& current();
    // Does not take ownership; pass nullptr to go back to the built-in memory registry.
    static void install(Registry* registry);
};
