// "Connect To" and "Add Server" on settings in memory, driven as a user would.
#include "../support/RecordingDialogs.h"
#include "../support/RecordingHelp.h"
#include "test_modal_support.h"

#include "AddServer.h"
#include "Dialogs.h"
#include "Help.h"
#include "MemoryRegistry.h"
#include "Rpcconf1.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using modaltest::child;
using modaltest::onModal;

// Runs the dialogs against a registry in memory and a help recorder, so a test reads the outcome
// from the return value, from server and port, and from what was stored. ChooseServer blocks in
// its modal loop, so each test arranges its onModal action first and checks the results after the
// call returns.
class ChooseServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Registry::install(&registry);
        Help::install(&help);
        // A known starting value, so that a test can tell whether the dialog put the previous help
        // file back.
        Help::setApplicationHelpFile("RQWLIT.hlp");
    }
    // The installed pointers refer to members of this fixture, so they are withdrawn before those
    // members are destroyed.
    void TearDown() override {
        Help::setApplicationHelpFile({});
        Help::install(nullptr);
        Registry::install(nullptr);
    }

    // An entry is the name of a registry value, in the form "host,port", and its data stays empty.
    // That is why servers reads value names and no data.
    void addServer(RootKey root, const std::string& entry) {
        ASSERT_TRUE(registry.writeString(root, kServersRegistryKey, entry, ""));
    }
    std::vector<std::string> servers(RootKey root) const {
        return registry.valueNames(root, kServersRegistryKey);
    }

    // What the dialog shows when it opens, then the press of one of its buttons.
    struct Shown {
        std::vector<std::string> items;
        std::string address;
        std::string port;
    };
    // Queues the press of one button, opens the dialog and returns its answer: 1 for OK, 2 for
    // Cancel. The action runs inside ChooseServer, so shown may point at a local of the caller.
    // Items are appended to shown, while address and port are overwritten.
    int choose(const char* buttonName, Shown* shown = nullptr) {
        onModal("rpcConfig", [=](QWidget& dialog) {
            auto& combo = child<QComboBox>(dialog, "cboServer");
            if (shown) {
                for (int i = 0; i < combo.count(); ++i)
                    shown->items.push_back(combo.itemText(i).toStdString());
                shown->address = child<QLabel>(dialog, "Panel4").text().toStdString();
                shown->port = child<QLabel>(dialog, "pnlPort").text().toStdString();
            }
            child<QPushButton>(dialog, buttonName).click();
        });
        return ChooseServer(server, port);
    }

    MemoryRegistry registry;
    testsupport::RecordingHelp help;
    // Values that match no entry of these tests, so an untouched argument can be told from one the
    // dialog wrote.
    std::string server = "CALLER";
    std::string port = "1";
};

TEST_F(ChooseServerTest, EmptyRootsOfferTheDefaultEntryAndWriteItMachineWide) {
    Shown shown;
    // With no entry under either root, the dialog offers one of its own. OK splits it at the
    // comma: "BROKERSERVER,9200" gives server "BROKERSERVER" and port "9200".
    EXPECT_EQ(1, choose("btnOk", &shown));
    EXPECT_EQ(std::vector<std::string>{"BROKERSERVER,9200"}, shown.items);
    EXPECT_EQ("9200", shown.port);
    EXPECT_EQ("Unknown!", shown.address); // the name does not resolve here
    EXPECT_EQ("BROKERSERVER", server);
    EXPECT_EQ("9200", port);
    EXPECT_EQ(std::vector<std::string>{"BROKERSERVER,9200"}, servers(RootKey::LocalMachine));
    EXPECT_TRUE(servers(RootKey::CurrentUser).empty());
}

TEST_F(ChooseServerTest, TheServerLastConfirmedIsSelectedWhenTheDialogOpensAgain) {
    addServer(RootKey::LocalMachine, "FIRST,9200");
    addServer(RootKey::LocalMachine, "SECOND,9300");
    onModal("rpcConfig", [](QWidget& dialog) {
        auto& combo = child<QComboBox>(dialog, "cboServer");
        combo.setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the test emits it to have the dialog react as to a real pick.
        emit combo.activated(1);
        child<QPushButton>(dialog, "btnOk").click();
    });
    ASSERT_EQ(1, ChooseServer(server, port));
    ASSERT_EQ("SECOND", server);

    Shown shown;
    // Nothing is picked this time, so port 9300 can only come from the entry that was selected on
    // opening.
    EXPECT_EQ(1, choose("btnOk", &shown));
    EXPECT_EQ("9300", shown.port);
    EXPECT_EQ("SECOND", server);
    EXPECT_EQ("9300", port);
    // A remembered entry no longer listed falls back to the first.
    registry.deleteValue(RootKey::LocalMachine, kServersRegistryKey, "SECOND,9300");
    // Cancel still reports what was shown. The reused shown now holds the items of both openings,
    // so only the port is compared.
    EXPECT_EQ(2, choose("btnCancel", &shown));
    EXPECT_EQ("9200", shown.port);
}

TEST_F(ChooseServerTest, ARefusedDefaultWriteIsPassedOverAndTheEntryStillOffered) {
    // The default entry cannot be stored, yet it is listed and can be confirmed; the root stays
    // empty afterwards.
    registry.setWritable(RootKey::LocalMachine, false);
    Shown shown;
    EXPECT_EQ(1, choose("btnOk", &shown));
    EXPECT_EQ(std::vector<std::string>{"BROKERSERVER,9200"}, shown.items);
    EXPECT_TRUE(servers(RootKey::LocalMachine).empty());
}

TEST_F(ChooseServerTest, RootsMergeWithoutRegardToCaseMachineEntriesFirst) {
    addServer(RootKey::LocalMachine, "alpha,9201");
    addServer(RootKey::LocalMachine, "Host1,9300");
    // Differs from the machine's "Host1,9300" in case only, so the four stored entries give three
    // items, and the machine's spelling is the one kept.
    addServer(RootKey::CurrentUser, "HOST1,9300");
    addServer(RootKey::CurrentUser, "beta,9202");
    Shown shown;
    EXPECT_EQ(1, choose("btnOk", &shown));
    EXPECT_EQ((std::vector<std::string>{"alpha,9201", "Host1,9300", "beta,9202"}), shown.items);
    EXPECT_EQ("9201", shown.port);
    EXPECT_EQ("alpha", server);
}

TEST_F(ChooseServerTest, ASingleEntryIsStillShownAndCancelLeavesTheCallersValues) {
    addServer(RootKey::CurrentUser, "10.1.2.3,9300");
    Shown shown;
    // One entry alone does not make the dialog choose by itself: the button is still needed, and
    // Cancel returns 2 without writing to server or port. The dotted address appears in the panel
    // as it stands.
    EXPECT_EQ(2, choose("btnCancel", &shown));
    EXPECT_EQ(std::vector<std::string>{"10.1.2.3,9300"}, shown.items);
    EXPECT_EQ("10.1.2.3", shown.address);
    EXPECT_EQ("9300", shown.port);
    EXPECT_EQ("CALLER", server);
    EXPECT_EQ("1", port);
}

TEST_F(ChooseServerTest, ChoosingAnotherEntryMovesBothPanels) {
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    addServer(RootKey::LocalMachine, "10.0.0.2,9202");
    onModal("rpcConfig", [](QWidget& dialog) {
        auto& combo = child<QComboBox>(dialog, "cboServer");
        combo.setCurrentIndex(1);
        emit combo.activated(1);
        // The panels are read inside the action, while the dialog is still open, and before OK, so
        // they must follow the selection itself.
        EXPECT_EQ("10.0.0.2", child<QLabel>(dialog, "Panel4").text().toStdString());
        EXPECT_EQ("9202", child<QLabel>(dialog, "pnlPort").text().toStdString());
        child<QPushButton>(dialog, "btnOk").click();
    });
    EXPECT_EQ(1, ChooseServer(server, port));
    EXPECT_EQ("10.0.0.2", server);
    EXPECT_EQ("9202", port);
}

TEST_F(ChooseServerTest, ClosingTheWindowOtherwiseCountsAsOk) {
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    // No button is pressed here, yet the result is 1 and the selected entry is handed to the
    // caller, as with OK.
    onModal("rpcConfig", [](QWidget& dialog) { dialog.close(); });
    EXPECT_EQ(1, ChooseServer(server, port));
    EXPECT_EQ("10.0.0.1", server);
    EXPECT_EQ("9201", port);
}

TEST_F(ChooseServerTest, NewAppendsAPerUserEntryAndSelectsIt) {
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    onModal("rpcConfig", [](QWidget& dialog) {
        // Has to be arranged before New is clicked: the click does not return until the inner
        // window has closed, so an action set up after it would come too late.
        onModal("frmAddServer", [](QWidget& add) {
            child<QLineEdit>(add, "edtAddress").setText("myhost");
            child<QLineEdit>(add, "edtPortNumber").setText("9400");
            child<QPushButton>(add, "bbtnOK").click();
        });
        child<QPushButton>(dialog, "New").click();
        auto& combo = child<QComboBox>(dialog, "cboServer");
        // Back from the click, the inner window is gone and its entry stands after the machine's:
        // two items, with index 1 selected.
        EXPECT_EQ(2, combo.count());
        EXPECT_EQ(1, combo.currentIndex());
        EXPECT_EQ("myhost,9400", combo.currentText().toStdString());
        EXPECT_EQ("9400", child<QLabel>(dialog, "pnlPort").text().toStdString());
        // Enter now connects: the focus left New for OK.
        EXPECT_EQ(&child<QPushButton>(dialog, "btnOk"), dialog.focusWidget());
        child<QPushButton>(dialog, "btnOk").click();
    });
    EXPECT_EQ(1, ChooseServer(server, port));
    EXPECT_EQ("myhost", server);
    EXPECT_EQ("9400", port);
    // The new entry goes to the user's root alone; the machine's list is unchanged.
    EXPECT_EQ(std::vector<std::string>{"myhost,9400"}, servers(RootKey::CurrentUser));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.1,9201"}, servers(RootKey::LocalMachine));
}

// A wrong entry of the user's ("nosuchhost.invalid,abc") can be mended or removed; the
// machine's entries cannot.
TEST_F(ChooseServerTest, EditAndDeleteMendTheUsersOwnEntriesOnly) {
    // The merged list puts the machine's entry at index 0 and the user's two at 1 and 2, which the
    // indexes below rely on.
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    addServer(RootKey::CurrentUser, "nosuchhost.invalid,abc");
    addServer(RootKey::CurrentUser, "spare,9300");
    // Answers the removal question with yes and keeps its text for the check at the end.
    tarviktest::RecordingDialogs answers{tarviktest::RecordingDialogs::Unscripted::YesToQuestions};
    Dialogs::install(&answers);
    onModal("rpcConfig", [](QWidget& dialog) {
        auto& combo = child<QComboBox>(dialog, "cboServer");
        auto& edit = child<QPushButton>(dialog, "btnEdit");
        auto& remove = child<QPushButton>(dialog, "btnDelete");
        ASSERT_EQ(0, combo.currentIndex());
        EXPECT_FALSE(edit.isEnabled()); // the machine's entry
        EXPECT_FALSE(remove.isEnabled());
        combo.setCurrentIndex(1);
        emit combo.activated(1);
        EXPECT_TRUE(edit.isEnabled());
        onModal("frmAddServer", [](QWidget& add) {
            // The edit window opens with the entry split at its comma, even though "abc" is no
            // port number, so that it can be corrected.
            EXPECT_EQ("nosuchhost.invalid", child<QLineEdit>(add, "edtAddress").text().toStdString());
            EXPECT_EQ("abc", child<QLineEdit>(add, "edtPortNumber").text().toStdString());
            child<QLineEdit>(add, "edtAddress").setText("realhost");
            child<QLineEdit>(add, "edtPortNumber").setText("9400");
            child<QPushButton>(add, "bbtnOK").click();
        });
        edit.click();
        // The edited entry takes the place of the old one and stays selected, and the port panel
        // follows.
        EXPECT_EQ("realhost,9400", combo.currentText().toStdString());
        EXPECT_EQ("9400", child<QLabel>(dialog, "pnlPort").text().toStdString());
        combo.setCurrentIndex(2);
        emit combo.activated(2);
        // Removing the last of three items leaves two, and the selection moves to the one before
        // it, "realhost,9400", which OK then returns.
        remove.click();
        EXPECT_EQ(2, combo.count());
        EXPECT_EQ("realhost,9400", combo.currentText().toStdString());
        child<QPushButton>(dialog, "btnOk").click();
    });
    EXPECT_EQ(1, ChooseServer(server, port));
    // The recorder is a local of this test, so it must be withdrawn before it goes out of scope.
    Dialogs::install(nullptr);
    EXPECT_EQ("realhost", server);
    EXPECT_EQ("9400", port);
    EXPECT_EQ(std::vector<std::string>{"realhost,9400"}, servers(RootKey::CurrentUser));
    EXPECT_EQ(std::vector<std::string>{"10.0.0.1,9201"}, servers(RootKey::LocalMachine));
    // Only the removal asked a question; the edit went through without one.
    ASSERT_EQ(1u, answers.texts.size());
    EXPECT_EQ("Remove the server \"spare,9300\" from your list?", answers.texts[0]);
}

TEST_F(ChooseServerTest, NewThenCancelChangesNothing) {
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    onModal("rpcConfig", [](QWidget& dialog) {
        onModal("frmAddServer", [](QWidget& add) {
            child<QLineEdit>(add, "edtAddress").setText("myhost");
            // The address typed before Cancel must be dropped: the list, the port panel and the
            // user's root all stay as they were.
            child<QPushButton>(add, "bbtnCancel").click();
        });
        child<QPushButton>(dialog, "New").click();
        EXPECT_EQ(1, child<QComboBox>(dialog, "cboServer").count());
        EXPECT_EQ("9201", child<QLabel>(dialog, "pnlPort").text().toStdString());
        child<QPushButton>(dialog, "btnOk").click();
    });
    EXPECT_EQ(1, ChooseServer(server, port));
    EXPECT_EQ("10.0.0.1", server);
    EXPECT_TRUE(servers(RootKey::CurrentUser).empty());
}

TEST_F(ChooseServerTest, HelpOpensContext4OfTheBrokersHelpFileAndThePreviousFileComesBack) {
    ASSERT_TRUE(
        registry.writeString(RootKey::LocalMachine, "Software\\Torvo\\Broker", "BrokerDr", "/opt/broker"));
    addServer(RootKey::LocalMachine, "10.0.0.1,9201");
    onModal("rpcConfig", [](QWidget& dialog) {
        // Help leaves the dialog open, so Cancel is still needed to end ChooseServer.
        child<QPushButton>(dialog, "btnHelp").click();
        child<QPushButton>(dialog, "btnCancel").click();
    });
    EXPECT_EQ(2, ChooseServer(server, port));
    ASSERT_EQ(1u, help.jumps.size());
    // The file is the BrokerDr value, a backslash and "hobrel.hlp" joined as they are, so a root
    // with forward slashes gives a mixed path.
    EXPECT_EQ("/opt/broker\\hobrel.hlp", help.jumps[0].file);
    EXPECT_EQ(kConnectToHelpContext, help.jumps[0].context);
    EXPECT_EQ("RQWLIT.hlp", Help::applicationHelpFile());
}

TEST_F(ChooseServerTest, WithoutBrokerDrTheHelpFileIsTheBareRootName) {
    // Constructing the dialog is enough to set the help file. With no BrokerDr stored the root is
    // empty, and only the backslash and the file name remain.
    TrpcConfig dialog;
    EXPECT_EQ("\\hobrel.hlp", Help::applicationHelpFile());
}

// A lookup lets pending events run; a dotted address must come back without one.
struct AddressCase {
    // One row: the server text, and whether resolving it is expected to run the event loop.
    const char* name;
    std::string server;
    bool lookedUp;
};

class AddressOfServerTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressOfServerTest, OnlyNamesAreLookedUp) {
    bool eventsRan = false;
    // A zero timer fires as soon as events are processed, so it tells whether AddressOfServer ran
    // an event loop before it returned.
    QTimer::singleShot(0, [&] { eventsRan = true; });
    const std::string address = AddressOfServer(GetParam().server);
    EXPECT_EQ(GetParam().lookedUp, eventsRan);
    // Without a lookup the text comes back unchanged, including "" and "...".
    if (!GetParam().lookedUp) {
        EXPECT_EQ(GetParam().server, address);
    }
    // The timer holds a reference to eventsRan. It must fire before this test ends, or it would
    // write to a dead variable during a later one.
    QCoreApplication::processEvents(); // the timer of a row without a lookup
}

INSTANTIATE_TEST_SUITE_P(Names, AddressOfServerTest,
                         ::testing::Values(AddressCase{"Dotted", "10.1.2.3", false},
                                           AddressCase{"Empty", "", false},
                                           AddressCase{"DotsOnly", "...", false},
                                           AddressCase{"HostName", "localhost", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AddressOfServer, ANameThatResolvesGivesItsDottedAddress) {
    EXPECT_EQ("127.0.0.1", AddressOfServer("localhost"));
}

TEST(AddressOfServer, ANameThatDoesNotResolveGivesUnknown) {
    // The top-level name "invalid" is reserved and never resolves, so the outcome does not depend
    // on the network's names.
    EXPECT_EQ("Unknown!", AddressOfServer("no-such-host.invalid"));
}

} // namespace
