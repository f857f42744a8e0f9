#pragma once
// Driving the sign-on windows as a person would: keys typed into edits, buttons pressed, and a
// script of what to do in each modal window as it comes up.
#include "../support/LoopbackHost.h"
#include "../support/RecordingDialogs.h"

#include "KQMRich20.h"
#include "MemoryRegistry.h"
#include "Registry.h"
#include "SignonUi.h"
#include "Trpcb.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace signontest {

// Key presses with the characters of text, as typed on a keyboard.
void typeInto(QWidget* widget, const QString& text);
// One key pressed and released; the window's shortcuts hear it first, as on a keyboard.
void pressKey(QWidget* widget, Qt::Key key);

template <typename T> T* child(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, found) << name;
    return found;
}

// What to do in each modal window, in the order they come up. A window that comes up unasked
// is recorded and closed, and so is every window still open when the guard runs out, so that a
// failing test ends instead of waiting for a person.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QDialog&)>;
    ModalScript();
    ~ModalScript() override;

    ModalScript& then(const char* objectName, Step step);
    bool finished() const { return steps_.empty(); }
    std::vector<std::string> unexpected; // object names of windows nobody asked for

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::deque<std::pair<QString, Step>> steps_;
    QTimer guard_;
};

// The windows' tests answer a Yes/No question nobody scripted Yes (WindowTest::dialogs).
using tarviktest::RecordingDialogs;

// The test seed's users.
struct SeedUser {
    const char* access;
    const char* verify;
};
inline constexpr SeedUser kOne{"ONE12345", "ONEVERIFY1"};
inline constexpr SeedUser kMulti{"MULTI123", "MULTIVERIFY2"};
inline constexpr SeedUser kExpired{"OLD12345", "OLDVERIFY3"};
inline constexpr SeedUser kPick{"PICK1234", "PICKVERIFY5"}; // two divisions, no default

// Settings in memory, recorded message boxes, links observed instead of opened, the windows
// installed for the broker.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    MemoryRegistry registry;
    RecordingDialogs dialogs{RecordingDialogs::Unscripted::YesToQuestions};
    std::vector<QUrl> opened;
    std::unique_ptr<SignonUiScope> ui;
};

// The simulated host on the test seed, on a loopback port, with a broker that signs on in the
// windows (KernelLogIn) and reports failures quietly.
class HostWindowTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<TRPCBroker> makeBroker();
    // Types the codes into the sign-on window and presses OK.
    static ModalScript::Step signOnWith(const std::string& access, const std::string& verify);

    std::ostringstream log;
    std::int64_t now = 1'800'000'000;
    tarviktest::LoopbackHost host{TARVIK_TEST_DATA "/host-seed.json", &log, [this] { return now; }};
};

} // namespace signontest
