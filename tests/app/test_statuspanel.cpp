// The status panel: the latest text at once, paints at most once per frame, and the last text
// always painted.
#include "StatusPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <gtest/gtest.h>

namespace {

class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

TEST(StatusPanelTest, ManyChangesPaintOncePerFrameAndTheLastTextIsPainted) {
    StatusPanel panel;
    panel.resize(300, 20);
    panel.show();
    PaintCounter counter;
    panel.installEventFilter(&counter);
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 200; ++i) {
        panel.setText(QStringLiteral("processing record %1 of 200").arg(i));
        EXPECT_EQ(QStringLiteral("processing record %1 of 200").arg(i), panel.text());
        QCoreApplication::processEvents();
    }
    const qint64 elapsed = clock.elapsed();
    const int paintsDuring = counter.paints;
    EXPECT_LE(paintsDuring, elapsed / StatusPanel::FrameMs + 2);

    // The last change still reaches the screen, one frame later at the latest.
    QElapsedTimer wait;
    wait.start();
    while (counter.paints == paintsDuring && wait.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    EXPECT_GT(counter.paints, paintsDuring);
    EXPECT_EQ(QStringLiteral("processing record 200 of 200"), panel.toolTip());
}

} // namespace
