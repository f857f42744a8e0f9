// Every test executable gets one Qt application object for its whole run, created before the
// first test: timers, host lookups and event loops need it. Widget tests are built with
// TARVIK_TEST_WIDGETS and get a QApplication (offscreen, through the test environment).
#include <gtest/gtest.h>
#ifdef TARVIK_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "tarvik-tests";
            static char* argv[] = {name, nullptr};
            app_ = new TestApplication(argc, argv);
        }
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QCoreApplication* app_ = nullptr;
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

} // namespace
