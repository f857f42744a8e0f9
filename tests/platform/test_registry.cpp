/*
 * Checks that registry stores behave alike, whether values live in memory or in settings files. A
 * shared set of tests runs against both stores through the common interface, each time on a new
 * store: names match without regard to case, keys exist with their parents, and the two roots stay
 * apart. Further tests cover what belongs to one store, such as creation order and a root switched
 * to read-only in memory, or escaping, hand-written text and refused writes in files. The file
 * tests that reopen a store close the first one before they read back.
 */
#include "../support/WithoutFileOverride.h"

#include "MemoryRegistry.h"
#include "SettingsRegistry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The backslashes separate key levels, so writing a value here also brings the three parent keys
// into being.
const std::string kServers = "Software\\Torvo\\Broker\\Servers";

// What every store does as the registry does, run against the test double and the real store.
struct StoreCase {
    // The name becomes part of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    // Makes a new store for each test; the folder is for stores that keep files and may be
    // ignored.
    std::function<std::unique_ptr<Registry>(const QTemporaryDir& dir)> open;
};

class RegistryContractTest : public ::testing::TestWithParam<StoreCase> {
protected:
    void SetUp() override {
        // Checked first because a store may be given file paths inside this folder.
        ASSERT_TRUE(dir.isValid());
        registry = GetParam().open(dir);
    }
    QTemporaryDir dir;
    // Declared after the folder and so destroyed before it, while the files it may still write to
    // have a place.
    std::unique_ptr<Registry> registry;
};

TEST_P(RegistryContractTest, KeyPathsAndNamesMatchWithoutCase) {
    ASSERT_TRUE(registry->writeString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server", "a"));
    EXPECT_EQ("a",
              registry->readString(RootKey::LocalMachine, "SOFTWARE\\torvo\\broker", "server").value_or(""));
    // The same value under a third spelling: this must replace "a" and not add a second entry.
    ASSERT_TRUE(registry->writeString(RootKey::LocalMachine, "software\\TORVO\\Broker", "SERVER", "b"));
    // The spelling of the first write is the one that stays listed.
    EXPECT_EQ((std::vector<std::string>{"Server"}),
              registry->valueNames(RootKey::LocalMachine, "Software\\Torvo\\Broker"));
    EXPECT_EQ("b",
              registry->readString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server").value_or(""));
    // The same path under the other root is a different key.
    EXPECT_FALSE(registry->readString(RootKey::CurrentUser, "Software\\Torvo\\Broker", "Server").has_value());
}

TEST_P(RegistryContractTest, KeysExistWithTheirParents) {
    // An empty value is enough to create the key.
    registry->writeString(RootKey::CurrentUser, kServers, "h,1", "");
    EXPECT_TRUE(registry->keyExists(RootKey::CurrentUser, kServers));
    EXPECT_TRUE(registry->keyExists(RootKey::CurrentUser, "Software\\Torvo"));
    EXPECT_TRUE(registry->keyExists(RootKey::CurrentUser, "SOFTWARE\\torvo\\BROKER"));
    // Whole key names are compared: "Tor" is only the beginning of "Torvo" and names no key.
    EXPECT_FALSE(registry->keyExists(RootKey::CurrentUser, "Software\\Tor"));
    EXPECT_FALSE(registry->keyExists(RootKey::LocalMachine, kServers));
}

// A store that took the second spelling for a new key would list only one of the two names here.
TEST_P(RegistryContractTest, ANewValueUnderAKeySpelledOtherwiseJoinsThatKey) {
    ASSERT_TRUE(registry->writeString(RootKey::CurrentUser, kServers, "a,1", ""));
    ASSERT_TRUE(registry->writeString(RootKey::CurrentUser, "software\\torvo\\broker\\SERVERS", "b,2", ""));
    EXPECT_EQ((std::vector<std::string>{"a,1", "b,2"}), registry->valueNames(RootKey::CurrentUser, kServers));
}

TEST_P(RegistryContractTest, ANameSpelledOtherwiseDeletesTheValue) {
    // Latin-1 letters match their capitals as ASCII letters do.
    ASSERT_TRUE(registry->writeString(RootKey::CurrentUser, kServers, "\xE9t\xE9,1", "x"));
    // The byte E9 is the small e with acute accent in Latin-1 and C9 its capital. The letter t and
    // the comma are no hex digits, so each escape ends after two.
    EXPECT_EQ("x", registry->readString(RootKey::CurrentUser, kServers, "\xC9T\xC9,1").value_or(""));
    // Key and name both differ in case from what was written, and the name mixes capital and small
    // accented letters.
    EXPECT_TRUE(
        registry->deleteValue(RootKey::CurrentUser, "SOFTWARE\\TORVO\\BROKER\\SERVERS", "\xC9t\xE9,1"));
    EXPECT_FALSE(registry->readString(RootKey::CurrentUser, kServers, "\xE9t\xE9,1").has_value());
    EXPECT_TRUE(registry->valueNames(RootKey::CurrentUser, kServers).empty());
}

// The memory store needs no folder. The settings store takes the machine file first and the user
// file second, both in the test's own folder.
INSTANTIATE_TEST_SUITE_P(
    Stores, RegistryContractTest,
    ::testing::Values(StoreCase{"Memory",
                                [](const QTemporaryDir&) { return std::make_unique<MemoryRegistry>(); }},
                      StoreCase{"Settings",
                                [](const QTemporaryDir& dir) {
                                    return std::make_unique<SettingsRegistry>(dir.filePath("machine.ini"),
                                                                              dir.filePath("user.ini"));
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The names are written out of alphabetical order, so a store that sorted them would be noticed.
// Deleting "A" removes "a" and leaves "c" and "b" in their order; a second delete finds nothing
// and returns false.
TEST(MemoryRegistryTest, ValuesKeepCreationOrderAndCanBeDeleted) {
    MemoryRegistry registry;
    for (const char* name : {"c", "a", "b"})
        registry.writeString(RootKey::CurrentUser, kServers, name, name);
    EXPECT_EQ((std::vector<std::string>{"c", "a", "b"}), registry.valueNames(RootKey::CurrentUser, kServers));
    EXPECT_TRUE(registry.deleteValue(RootKey::CurrentUser, kServers, "A"));
    EXPECT_FALSE(registry.deleteValue(RootKey::CurrentUser, kServers, "a"));
    EXPECT_EQ((std::vector<std::string>{"c", "b"}), registry.valueNames(RootKey::CurrentUser, kServers));
}

TEST(MemoryRegistryTest, ReadOnlyRootRefusesWritesAndDeletes) {
    MemoryRegistry registry;
    registry.writeString(RootKey::LocalMachine, kServers, "kept", "1");
    // The switch applies to one root and leaves what is stored there readable. New names, changes
    // to existing values and deletes are all refused, while the user root goes on accepting
    // writes.
    registry.setWritable(RootKey::LocalMachine, false);
    EXPECT_FALSE(registry.writeString(RootKey::LocalMachine, kServers, "new", "2"));
    EXPECT_FALSE(registry.writeString(RootKey::LocalMachine, kServers, "kept", "changed"));
    EXPECT_FALSE(registry.deleteValue(RootKey::LocalMachine, kServers, "kept"));
    EXPECT_EQ((std::vector<std::string>{"kept"}), registry.valueNames(RootKey::LocalMachine, kServers));
    EXPECT_EQ("1", registry.readString(RootKey::LocalMachine, kServers, "kept").value_or(""));
    EXPECT_TRUE(registry.writeString(RootKey::CurrentUser, kServers, "new", "2"));
    registry.setWritable(RootKey::LocalMachine, true);
    EXPECT_TRUE(registry.writeString(RootKey::LocalMachine, kServers, "new", "2"));
}

// Tests of the file store that open it themselves, because they reopen it, prepare its files or
// choose paths that cannot be written.
class SettingsRegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(SettingsRegistryTest, SpecialNamesAndValuesRoundTripThroughTheFile) {
    // Characters with a meaning in an ini file or in QSettings: separators, quotes, comment signs,
    // brackets, percent escapes, a leading @ and outer blanks. Some bytes lie above ASCII and are
    // not valid UTF-8, so a detour through UTF-8 would change them.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"host.example.org,9200", "a, b,c"},
        {"k=v;x", "=;\"quoted\"  "},
        {"back\\slash/and%2Fslash", "  leading and trailing  "},
        {"\xE9t\xE9 \xFF\x80", "caf\xE9 \xA0\xFF"},
        {"#hash[1]", "@ByteArray(x)"},
        {"empty", ""},
    };
    {
        // The inner block destroys this store before the next one opens the same files, so the
        // values have to come back from the file.
        SettingsRegistry registry(path("machine.ini"), path("user.ini"));
        for (const auto& [name, value] : values)
            ASSERT_TRUE(registry.writeString(RootKey::CurrentUser, kServers, name, value)) << name;
    }
    SettingsRegistry reopened(path("machine.ini"), path("user.ini"));
    // The fallback text tells a lost value from the stored empty one.
    for (const auto& [name, value] : values)
        EXPECT_EQ(value, reopened.readString(RootKey::CurrentUser, kServers, name).value_or("<none>"))
            << name;
    std::vector<std::string> names = reopened.valueNames(RootKey::CurrentUser, kServers);
    std::vector<std::string> expected;
    for (const auto& entry : values)
        expected.push_back(entry.first);
    // Both lists are sorted because this test asks only that each name survives, not in which
    // order.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names);
    EXPECT_TRUE(reopened.valueNames(RootKey::LocalMachine, kServers).empty());
    EXPECT_TRUE(QFile::exists(path("user.ini")));
}

TEST_F(SettingsRegistryTest, KeysBecomeGroupsAndRootsStaySeparate) {
    SettingsRegistry registry(path("machine.ini"), path("user.ini"));
    ASSERT_TRUE(registry.writeString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server", "host1"));
    EXPECT_TRUE(registry.keyExists(RootKey::LocalMachine, "Software\\Torvo\\Broker"));
    EXPECT_TRUE(registry.keyExists(RootKey::LocalMachine, "Software\\Torvo"));
    EXPECT_FALSE(registry.keyExists(RootKey::CurrentUser, "Software\\Torvo\\Broker"));
    EXPECT_FALSE(
        registry.readString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Missing").has_value());
    // The parent key exists but holds no value of its own; "Server" belongs to the key below it.
    EXPECT_FALSE(registry.readString(RootKey::LocalMachine, "Software\\Torvo", "Server").has_value());

    // Read through QSettings directly to pin down the layout: key levels turn into groups joined
    // by slashes, with the value name last.
    QSettings file(path("machine.ini"), QSettings::IniFormat);
    EXPECT_EQ(QStringLiteral("host1"), file.value(QStringLiteral("Software/Torvo/Broker/Server")).toString());

    EXPECT_TRUE(registry.deleteValue(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server"));
    EXPECT_FALSE(registry.readString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server").has_value());
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(registry.deleteValue(RootKey::LocalMachine, "Software\\Torvo\\Broker", "Server"));
}

TEST_F(SettingsRegistryTest, HandWrittenCommaListReadsAsItsText) {
    QFile file(path("user.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // QSettings takes the single backslashes in this line as group separators, so the value is h1
    // under the Servers key. It reads unquoted commas as a list and drops the blanks around the
    // items, so "a,b , c" comes back joined as "a,b,c".
    file.write("[Software]\nTorvo\\Broker\\Servers\\h1=a,b , c\n");
    file.close();
    SettingsRegistry registry(path("machine.ini"), path("user.ini"));
    EXPECT_EQ("a,b,c", registry.readString(RootKey::CurrentUser, kServers, "h1").value_or("<none>"));
}

// Whatever the user's rights, a file whose directory is a regular file cannot be created.
TEST_F(SettingsRegistryTest, UnwritableRootRefusesSilently) {
    QFile blocker(path("notadir"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Only the machine file lies below the regular file; the user file has a usable place.
    SettingsRegistry registry(path("notadir/machine.ini"), path("user.ini"));
    EXPECT_FALSE(registry.writeString(RootKey::LocalMachine, kServers, "h,1", "x"));
    // A refused value must not linger in memory either, where it would look stored until the
    // program ends.
    EXPECT_FALSE(registry.readString(RootKey::LocalMachine, kServers, "h,1").has_value());
    EXPECT_TRUE(registry.valueNames(RootKey::LocalMachine, kServers).empty());
    // Trouble with one root's file does not stop writes to the other.
    EXPECT_TRUE(registry.writeString(RootKey::CurrentUser, kServers, "h,1", "x"));
}

TEST_F(SettingsRegistryTest, ReadOnlyFileRefusesSilently) {
    {
        // The file has to exist with a value in it before its rights are cut down, and this store
        // is closed before that happens.
        SettingsRegistry registry(path("machine.ini"), path("user.ini"));
        ASSERT_TRUE(registry.writeString(RootKey::LocalMachine, kServers, "kept", "1"));
    }
    ASSERT_TRUE(QFile::setPermissions(path("machine.ini"), QFileDevice::ReadOwner));
    // An account such as root may write to a file whatever its permission bits say, so the refusal
    // can only be seen once that privilege is dropped. The store under test is opened after that.
    const WithoutFileOverride withoutOverride;
    ASSERT_TRUE(withoutOverride.dropped());
    SettingsRegistry registry(path("machine.ini"), path("user.ini"));
    EXPECT_FALSE(registry.writeString(RootKey::LocalMachine, kServers, "new", "2"));
    EXPECT_FALSE(registry.readString(RootKey::LocalMachine, kServers, "new").has_value());
    // Refusing the new value leaves the earlier one readable.
    EXPECT_EQ("1", registry.readString(RootKey::LocalMachine, kServers, "kept").value_or(""));
}

} // namespace
