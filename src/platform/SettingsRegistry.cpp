#include "SettingsRegistry.h"

#include "TextCase.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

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

// A registry key path ("Software\Torvo\Broker") as a QSettings group ("Software/Torvo/Broker").
// The registry matches key and value names without regard to letter case, QSettings does not:
// each level that exists in another case takes the stored spelling, so one key is one group.
QString groupOf(QSettings& settings, const std::string& keyPath) {
    const QStringList levels = latin1(keyPath).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QStringList stored;
    for (const QString& level : levels) {
        const std::string wanted = foldCase(bytes(level));
        const QStringList groups = settings.childGroups();
        const auto same = std::find_if(groups.begin(), groups.end(), [&](const QString& group) {
            return foldCase(bytes(group)) == wanted;
        });
        stored.push_back(same != groups.end() ? *same : level);
        settings.beginGroup(stored.back());
    }
    for (qsizetype i = 0; i < stored.size(); ++i)
        settings.endGroup();
    return stored.join(QLatin1Char('/'));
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

// The key of value name in keyPath: the stored spelling when the value exists in another case.
QString fullKey(QSettings& settings, const std::string& keyPath, const std::string& name) {
    const QString group = groupOf(settings, keyPath);
    const std::string wanted = foldCase(name);
    settings.beginGroup(group);
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    const auto same = std::find_if(keys.begin(), keys.end(), [&](const QString& key) {
        return foldCase(valueName(settings, key)) == wanted;
    });
    return group + QLatin1Char('/') + (same != keys.end() ? *same : keyName(settings, name));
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
    settings.beginGroup(groupOf(settings, keyPath));
    const bool exists = !settings.childKeys().isEmpty() || !settings.childGroups().isEmpty();
    settings.endGroup();
    return exists;
}

std::optional<std::string> SettingsRegistry::readString(RootKey root, const std::string& keyPath,
                                                        const std::string& name) const {
    QSettings& settings = store(root);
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
    settings.beginGroup(groupOf(settings, keyPath));
    const QStringList keys = settings.childKeys();
    settings.endGroup();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(keys.size()));
    for (const QString& key : keys)
        names.push_back(valueName(settings, key));
    return names;
}
