// The modal window driver of these tests: a control the action looks for in vain fails the test
// and closes the window, and the rest of the test program goes on.
#include "test_modal_support.h"

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest-spi.h>

namespace {

TEST(ModalSupportTest, AMissingControlFailsTheTestAndClosesTheWindow) {
    EXPECT_NONFATAL_FAILURE(
        {
            QDialog window;
            window.setObjectName(QStringLiteral("probe"));
            modaltest::onModal(QStringLiteral("probe"), [](QWidget& dialog) {
                modaltest::child<QPushButton>(dialog, "btnAbsent").click();
            });
            window.exec();
        },
        "no control btnAbsent in probe");
}

} // namespace
