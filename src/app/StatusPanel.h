#pragma once
// The status bar's one panel: a line of text. A change repaints the panel alone (a label would
// lay the whole status bar out again), and at most once per frame: during an import run the text
// changes with every record, far more often than anyone can read it, and painting it each time
// would cost more than the host call of the record. text() is always the latest text. Frames are
// measured on UiClock.
#include "UiClock.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

class StatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit StatusPanel(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int FrameMs = 40;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Paints now when a frame has passed since the last paint, else wakes up for the next frame.
    void paintWhenFrameDue();

    QString text_;
    std::optional<UiClock::time_point> lastPaint_;
    QTimer nextFrame_;
};
