/*
 * Checks the registry helper functions against a registry held in memory. The helpers take no
 * registry argument, so the fixture installs its own one for the whole process before each test.
 * Tests compare what a helper returns with what the store then holds, because reading with a
 * default can also write.
 */
#include "Kqmut1.h"
#include "MemoryRegistry.h"

#include <gtest/gtest.h>

namespace {

const std::string kBroker = "Software\\Torvo\\Broker";

class RegistryRoutinesTest : public ::testing::Test {
protected:
    void SetUp() override { Registry::install(&registry); }
    // The installed pointer refers to a member of the fixture, so it is cleared before the fixture
    // is destroyed.
    void TearDown() override { Registry::install(nullptr); }
    MemoryRegistry registry;
};

// A missing key, a missing value under an existing key and a value that exists under another root
// all read as empty text, with no error to tell them apart.
TEST_F(RegistryRoutinesTest, ReadStringOfMissingKeyOrValueIsEmpty) {
    EXPECT_EQ("", RegistryReadString(RootKey::LocalMachine, kBroker, "Server"));
    RegistryWriteString(RootKey::LocalMachine, kBroker, "Other", "x");
    EXPECT_EQ("", RegistryReadString(RootKey::LocalMachine, kBroker, "Server"));
    EXPECT_EQ("x", RegistryReadString(RootKey::LocalMachine, kBroker, "Other"));
    EXPECT_EQ("", RegistryReadString(RootKey::CurrentUser, kBroker, "Other"));
}

TEST_F(RegistryRoutinesTest, ReadStringDefaultWritesWhenMissing) {
    EXPECT_EQ("9200", RegistryReadStringDefault(RootKey::LocalMachine, kBroker, "ListenerPort", "9200"));
    EXPECT_EQ("9200", registry.readString(RootKey::LocalMachine, kBroker, "ListenerPort").value_or("<none>"));
}

// An empty value counts as missing: the default is returned and also replaces the empty text in
// the store.
TEST_F(RegistryRoutinesTest, ReadStringDefaultOverwritesAnEmptyValue) {
    registry.writeString(RootKey::LocalMachine, kBroker, "Server", "");
    EXPECT_EQ("BROKERSERVER",
              RegistryReadStringDefault(RootKey::LocalMachine, kBroker, "Server", "BROKERSERVER"));
    EXPECT_EQ("BROKERSERVER",
              registry.readString(RootKey::LocalMachine, kBroker, "Server").value_or("<none>"));
}

TEST_F(RegistryRoutinesTest, ReadStringDefaultKeepsASetValue) {
    registry.writeString(RootKey::LocalMachine, kBroker, "Server", "host1");
    EXPECT_EQ("host1", RegistryReadStringDefault(RootKey::LocalMachine, kBroker, "Server", "BROKERSERVER"));
    EXPECT_EQ("host1", registry.readString(RootKey::LocalMachine, kBroker, "Server").value_or("<none>"));
}

// A refused write is not reported. The caller still gets "1", and not even the key is created.
TEST_F(RegistryRoutinesTest, ReadOnlyRootGivesTheDefaultAndWritesNothing) {
    registry.setWritable(RootKey::LocalMachine, false);
    EXPECT_EQ("1", RegistryReadStringDefault(RootKey::LocalMachine, kBroker, "ClearParameters", "1"));
    EXPECT_FALSE(registry.readString(RootKey::LocalMachine, kBroker, "ClearParameters").has_value());
    EXPECT_FALSE(registry.keyExists(RootKey::LocalMachine, kBroker));
}

TEST_F(RegistryRoutinesTest, ValueNamesReplaceTheListInCreationOrder) {
    const std::string servers = kBroker + "\\Servers";
    RegistryWriteString(RootKey::CurrentUser, servers, "zeta,9200", "");
    RegistryWriteString(RootKey::CurrentUser, servers, "alpha,9300", "");
    // The old element shows that the list is replaced, not added to. A missing key empties it as
    // well.
    std::vector<std::string> names{"stale"};
    RegistryValueNames(RootKey::CurrentUser, servers, names);
    EXPECT_EQ((std::vector<std::string>{"zeta,9200", "alpha,9300"}), names);
    RegistryValueNames(RootKey::CurrentUser, "Software\\Missing", names);
    EXPECT_TRUE(names.empty());
}

} // namespace
