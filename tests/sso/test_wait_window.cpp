// The wait window on its own: the seconds it shows are the seconds passed on its clock.
#include "fRPCBTimer.h"

#include "../support/ManualUiClock.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(WaitWindowTest, ATickThatComesLateCountsEverySecondPassedAndTenFinish) {
    ManualUiClock clock;
    TfrmTimer window;
    QSignalSpy ticks(&window.Timer2, &QTimer::timeout);
    QSignalSpy finished(&window, &QDialog::finished);

    clock.advance(std::chrono::seconds(3)); // a busy event loop delivers one tick for three seconds
    ASSERT_TRUE(ticks.wait());
    EXPECT_EQ(3, window.secondsCounted());
    EXPECT_EQ(QStringLiteral("3"), window.lblSecondsValue->text());
    EXPECT_TRUE(finished.isEmpty());

    clock.advance(std::chrono::seconds(7));
    ASSERT_TRUE(finished.wait());
    EXPECT_EQ(QDialog::Accepted, finished.at(0).at(0).toInt());
    EXPECT_EQ(QStringLiteral("10"), window.lblSecondsValue->text());
}

} // namespace
