#include "SettingsRegistry.h"

#include <QSettings>
#include <QStringList>

namespace {

constexpr char kOrganisation[] = "Torvo";

std::unique_ptr<QSettings> openStore(const QString& file, QSettings::Scope scope) {
#ifdef Q_OS_WIN
    // The real registry; explicit files (tests) stay INI files.
    if (file.isEmpty())
        return std::make_unique<QSettings>(scope == QSettings::SystemScope
                                               ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                               : QStringLiteral("HKEY_CURRENT_USER"),
                                           QSettings::NativeFormat);
#endif
    if (file.isEmpty())
        return std::make_unique<QSettings>(QSettings::IniFormat, scope, QString::fromLatin1(kOrganisation));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

QString latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string bytes(const QString& text) {
    const QByteArray latin = text.toLatin1();
    return std::string(latin.constData(), static_cast<std::size_t>(latin.size()));
}

// Registry key paths use backslashes; QSettings groups use slashes.
QString groupOf(const std::string& keyPath) {
    QString group = latin1(keyPath);
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return group;
}

// A registry value name may hold any character, but QSettings reads "/" and "\" in a key as
// group separators: in an INI file they are written as %2F and %5C (and "%" as %25) so that
// every name comes back as it was. The native registry keeps names as they are.
QString keyName(const QSettings& settings, const std::string& name) {
    QString key = latin1(name);
    if (settings.format() == QSettings::IniFormat) {
        key.replace(QLatin1Char('%'), QLatin1String("%25"));
        key.replace(QLatin1Char('/'), QLatin1String("%2F"));
        key.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    }
    return key;
}

std::string valueName(const QSettings& settings, QString key) {
    if (settings.format() == QSettings::IniFormat) {
        key.replace(QLatin1String("%2F"), QLatin1String("/"), Qt::CaseInsensitive);
        key.replace(QLatin1String("%5C"), QLatin1String("\\"), Qt::CaseInsensitive);
        key.replace(QLatin1String("%25"), QLatin1String("%"));
    }
    return bytes(key);
}

QString fullKey(const QSettings& settings, const std::string& keyPath, const std::string& name) {
    return groupOf(keyPath) + QLatin1Char('/') + keyName(settings, name);
}

// An INI file read back turns an unquoted comma-separated text into a list; join it again so
// that a value written by hand reads as the text it shows.
std::string stringOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
        return bytes(value.toStringList().join(QLatin1Char(',')));
    return bytes(value.toString());
}

} // namespace

SettingsRegistry::SettingsRegistry(const QString& machineFile, const QString& userFile)
    : machine_(openStore(machineFile, QSettings::SystemScope)),
      user_(openStore(userFile, QSettings::UserScope)) {}

SettingsRegistry::~SettingsRegistry() = default;

QSettings& SettingsRegistry::store(RootKey root) const {
    return root == RootKey::LocalMachine ? *machine_ : *user_;
}

bool SettingsRegistry::keyExists(RootKey root, const std::string& keyPath) const {
    QSettings& settings = store(root);
    settings.beginGroup(groupOf(keyPath));
    const bool exists = !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
    settings.endGroup();
    return exists;
}

std::optional<std::string> SettingsRegistry::readString(RootKey root, const std::string& keyPath,
                                                        const std::string& name) const {
    const QSettings& settings = store(root);
    const QVariant value = settings.value(fullKey(settings, keyPath, name));
    if (!value.isValid())
        return std::nullopt;
    return stringOf(value);
}

bool SettingsRegistry::writeString(RootKey root, const std::string& keyPath, const std::string& name,
                                   const std::string& value) {
    QSettings& settings = store(root);
    if (!settings.isWritable())
        return false;
    settings.setValue(fullKey(settings, keyPath, name), latin1(value));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool SettingsRegistry::deleteValue(RootKey root, const std::string& keyPath, const std::string& name) {
    QSettings& settings = store(root);
    const QString key = fullKey(settings, keyPath, name);
    if (!settings.isWritable() || !settings.contains(key))
        return false;
    settings.remove(key);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

std::vector<std::string> SettingsRegistry::valueNames(RootKey root, const std::string& keyPath) const {
    QSettings& settings = store(root);
    settings.beginGroup(groupOf(keyPath));
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(keys.size()));
    for (const QString& key : keys)
        names.push_back(valueName(settings, key));
    return names;
}
