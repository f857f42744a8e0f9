/*
 * Draws one line of text, shortened with an ellipsis when it does not fit, and spaces out the
 * repaints that text changes cause. setText stores the text at once and then either asks
 * paintWhenFrameDue for a paint or leaves it to the timer already running, which ends in the same
 * function. paintEvent draws whatever text is current by then, so intermediate texts may never
 * appear.
 */
#include "StatusPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {
constexpr int kTextMargin = 2;

// A screen reader reads the panel as a line of text whose name is the text it shows.
class AccessibleStatusPanel : public QAccessibleWidget {
public:
    explicit AccessibleStatusPanel(StatusPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const StatusPanel*>(widget())->text();
        if (kind == QAccessible::Description)
            return {}; // the tooltip repeats the text
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleStatusPanel(const QString& className, QObject* object) {
    if (className == QLatin1String("StatusPanel") && object && object->isWidgetType())
        return new AccessibleStatusPanel(static_cast<StatusPanel*>(object));
    // Null leaves the object to the other accessibility factories.
    return nullptr;
}

} // namespace

StatusPanel::StatusPanel(QWidget* parent) : QWidget(parent) {
    // The static initialiser runs once, so further panels do not install the factory again.
    static const bool factoryInstalled = (QAccessible::installFactory(accessibleStatusPanel), true);
    Q_UNUSED(factoryInstalled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    nextFrame_.setSingleShot(true);
    connect(&nextFrame_, &QTimer::timeout, this, &StatusPanel::paintWhenFrameDue);
}

void StatusPanel::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setToolTip(text_);          // the whole text when the panel cuts it short
    if (!nextFrame_.isActive()) // else the coming frame shows it
        paintWhenFrameDue();
}

void StatusPanel::paintWhenFrameDue() {
    // With no paint yet the wait is zero. After a paint at 100 ms, a change at 115 ms waits 25 ms;
    // part milliseconds round up, so the timer is not set short of the frame.
    const auto untilNextFrame = lastPaint_ ? *lastPaint_ + std::chrono::milliseconds(FrameMs) - UiClock::now()
                                           : UiClock::duration::zero();
    if (untilNextFrame <= UiClock::duration::zero()) {
        update();
        QAccessibleEvent changed(this, QAccessible::NameChanged); // as often as it is painted
        QAccessible::updateAccessibility(&changed);
    } else
        nextFrame_.start(UiClock::wakeAfter(std::chrono::ceil<std::chrono::milliseconds>(untilNextFrame)));
}

QSize StatusPanel::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 40, fontMetrics().height() + 2 * kTextMargin};
}

QSize StatusPanel::minimumSizeHint() const {
    // Zero width lets the window become narrower than the text.
    return {0, sizeHint().height()};
}

void StatusPanel::paintEvent(QPaintEvent*) {
    // Noted here, so repaints the window system asks for also delay the next frame.
    lastPaint_ = UiClock::now();
    QPainter painter(this);
    const QRect area = rect().adjusted(kTextMargin, 0, -kTextMargin, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}
