#pragma once
// A registry that lets one caller in at a time, for the sessions of a run that connect in threads
// of their own: the settings store underneath (QSettings) is not made to be shared by threads.
#include "Registry.h"

#include <mutex>

class SerializedRegistry : public Registry {
public:
    explicit SerializedRegistry(Registry& store) : store_(store) {}

    bool keyExists(RootKey root, const std::string& keyPath) const override {
        const std::lock_guard lock(mutex_);
        return store_.keyExists(root, keyPath);
    }
    std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                          const std::string& name) const override {
        const std::lock_guard lock(mutex_);
        return store_.readString(root, keyPath, name);
    }
    bool writeString(RootKey root, const std::string& keyPath, const std::string& name,
                     const std::string& value) override {
        const std::lock_guard lock(mutex_);
        return store_.writeString(root, keyPath, name, value);
    }
    bool deleteValue(RootKey root, const std::string& keyPath, const std::string& name) override {
        const std::lock_guard lock(mutex_);
        return store_.deleteValue(root, keyPath, name);
    }
    std::vector<std::string> valueNames(RootKey root, const std::string& keyPath) const override {
        const std::lock_guard lock(mutex_);
        return store_.valueNames(root, keyPath);
    }

private:
    Registry& store_;
    mutable std::mutex mutex_;
};
