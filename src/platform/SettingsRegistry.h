#pragma once
#include "Registry.h"

#include <QString>

#include <memory>

class QSettings;

// The registry on QSettings: on Windows the native registry, elsewhere one INI file per root.
// Key paths and value names match without regard to letter case, as in the registry; a new value
// or key under one spelled otherwise joins it. A root whose store cannot be written refuses
// writes silently.
class SettingsRegistry : public Registry {
public:
    // With empty paths the roots are the platform's system-scope and user-scope stores of
    // organisation "Torvo"; tests pass two files of a temporary directory instead.
    explicit SettingsRegistry(const QString& machineFile = {}, const QString& userFile = {});
    ~SettingsRegistry() override;

    bool keyExists(RootKey root, const std::string& keyPath) const override;
    std::optional<std::string> readString(RootKey root, const std::string& keyPath,
                                          const std::string& name) const override;
    bool writeString(RootKey root, const std::string& keyPath, const std::string& name,
                     const std::string& value) override;
    bool deleteValue(RootKey root, const std::string& keyPath, const std::string& name) override;
    std::vector<std::string> valueNames(RootKey root, const std::string& keyPath) const override;

private:
    QSettings& store(RootKey root) const;
    std::unique_ptr<QSettings> machine_;
    std::unique_ptr<QSettings> user_;
};
