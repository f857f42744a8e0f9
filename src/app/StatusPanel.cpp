#include "StatusPanel.h"

#include <QPainter>

namespace {
constexpr int kTextMargin = 2;
} // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nextFrame_.setSingleShot(true);
    connect(&nextFrame_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StatusPanel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setToolTip(text_); // the whole text when the panel cuts it short
    if (nextFrame_.isActive())
        return; // the coming frame shows it
    const qint64 sinceLastPaint = lastPaint_.isValid() ? lastPaint_.elapsed() : FrameMs;
    if (sinceLastPaint >= FrameMs)
        update();
    else
        nextFrame_.start(static_cast<int>(FrameMs - sinceLastPaint));
}

QSize StatusPanel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().height() + 2 * kTextMargin};
}

QSize StatusPanel::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void StatusPanel::paintEvent(QPaintEvent*) {
    lastPaint_.start();
    QPainter painter(this);
    const QRect area = rect().adjusted(kTextMargin, 0, -kTextMargin, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}
