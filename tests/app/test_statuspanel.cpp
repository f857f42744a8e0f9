// The status panel: the latest text at once, paints at most once per frame of its clock, and the
// last text always painted.
#include "StatusPanel.h"

#include "../support/ManualUiClock.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <gtest/gtest.h>

#include <vector>

namespace {

// When, on the panel's clock, each paint came.
class PaintRecorder : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            paints.push_back(UiClock::now());
        return false;
    }
    std::vector<UiClock::time_point> paints;
};

TEST(StatusPanelTest, ManyChangesPaintOncePerFrameAndTheLastTextIsPainted) {
    using std::chrono::milliseconds;
    ManualUiClock clock;
    StatusPanel panel;
    panel.resize(300, 20);
    panel.show();
    PaintRecorder recorder;
    panel.installEventFilter(&recorder);
    QCoreApplication::processEvents();

    for (int i = 1; i <= 200; ++i) {
        clock.advance(milliseconds(StatusPanel::FrameMs / 4));
        panel.setText(QStringLiteral("processing record %1 of 200").arg(i));
        EXPECT_EQ(QStringLiteral("processing record %1 of 200").arg(i), panel.text());
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(recorder.paints.empty());
    for (std::size_t i = 1; i < recorder.paints.size(); ++i)
        EXPECT_GE(recorder.paints[i] - recorder.paints[i - 1], milliseconds(StatusPanel::FrameMs))
            << "paints " << i - 1 << " and " << i << " came within one frame";

    // The last change still reaches the screen once its frame has come.
    const std::size_t paintsDuring = recorder.paints.size();
    clock.advance(milliseconds(StatusPanel::FrameMs));
    const QDeadlineTimer guard(5000); // ends a broken run instead of hanging it
    while (recorder.paints.size() == paintsDuring && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_GT(recorder.paints.size(), paintsDuring);
    EXPECT_EQ(QStringLiteral("processing record 200 of 200"), panel.toolTip());
}

} // namespace
