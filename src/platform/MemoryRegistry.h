#pragma once
#include "Registry.h"

#include <map>
#include <utility>

// A registry held in memory. A root can be made read-only to reproduce a user without the
// right to write HKEY_LOCAL_MACHINE.
class MemoryRegistry : public Registry {
public:
    void setWritable(RootKey root, bool writable);

    bool keyExists(RootKey root, const std::string& keyPath) const override;
    std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                          const std::string& name) const override;
    bool writeString(RootKey root, const std::string& keyPath, const std::string& name,
                     const std::string& value) override;
    bool deleteValue(RootKey root, const std::string& keyPath, const std::string& name) override;
    std::vector<std::string> valueNames(RootKey root, const std::string& keyPath) const override;

private:
    struct Key {
        std::vector<std::pair<std::string, std::string>> values; // in creation order
    };
    std::map<std::pair<RootKey, std::string>, Key> keys_;  // key paths compared without case
    std::map<RootKey, bool> readOnly_;
};
