// The host-name lookup of the server dialog: results, refusals and the re-entry guard.
#include "Cursor.h"
#include "RpcNet.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>

namespace {

// Opens a lookup context for each test. The cursor is shared by the whole process, so it is reset
// first; the tests check that a lookup leaves it at the default.
class NameLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cursor::current().restoreDefault();
        context = OpenNameLookup();
    }
    void TearDown() override { CloseNameLookup(context); }

    int context = 0;
};

// Status 0 does not mean that an address was found, since an unknown name gives 0 as well; the
// text tells them apart. An empty name is refused with -1.
struct LookupCase {
    const char* name;
    const char* hostName;
    int status;
    const char* result;
};

class LookupTableTest : public NameLookupTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTableTest, GivesStatusAndText) {
    const LookupCase& row = GetParam();
    // Old text in the result shows that it is overwritten even when the name is refused.
    std::string result = "stale";
    EXPECT_EQ(row.status, LookupHostAddress(context, row.hostName, result));
    EXPECT_EQ(row.result, result);
    EXPECT_TRUE(Cursor::current().isDefault());
}

// The .invalid domain is reserved and never resolves, so that row needs no particular network.
INSTANTIATE_TEST_SUITE_P(Names, LookupTableTest,
                         ::testing::Values(LookupCase{"Empty", "", -1, "No Name to Resolve!"},
                                           LookupCase{"Unknown", "no-such-host.invalid", 0, "Unknown!"},
                                           LookupCase{"Localhost", "localhost", 0, "127.0.0.1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NameLookupTest, SecondLookupFromAnEventHandlerIsRefused) {
    bool handlerRan = false;
    bool hourglassDuringLookup = false;
    int nestedStatus = 0;
    std::string nestedResult;
    // A posted event, queued before the lookup starts, is handled before the lookup's result,
    // however fast the result comes (a zero timer would lose that race to a quick failure).
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            handlerRan = true;
            hourglassDuringLookup = !Cursor::current().isDefault();
            // This runs inside the outer lookup's wait and on the same context, so it must be
            // refused at once and leave the outer result alone.
            nestedStatus = LookupHostAddress(context, "localhost", nestedResult);
        },
        Qt::QueuedConnection);
    std::string result;
    // Events are handled while this call waits, which is when the queued handler runs and fills
    // the locals it holds by reference.
    EXPECT_EQ(0, LookupHostAddress(context, "no-such-host.invalid", result));
    EXPECT_EQ("Unknown!", result);
    ASSERT_TRUE(handlerRan) << "events were not handled while the lookup waited";
    EXPECT_TRUE(hourglassDuringLookup);
    EXPECT_EQ(-1, nestedStatus);
    EXPECT_EQ("Call in Progress", nestedResult);
    EXPECT_TRUE(Cursor::current().isDefault());
}

TEST_F(NameLookupTest, ClosedContextCannotLookUp) {
    // TearDown closes the same context again, so closing has to tolerate a context that is already
    // closed.
    CloseNameLookup(context);
    std::string result;
    EXPECT_EQ(0, LookupHostAddress(context, "localhost", result));
    EXPECT_EQ("Error in GetHostByName", result);
    EXPECT_TRUE(Cursor::current().isDefault());
}

} // namespace
