/*
 * Measures the frame, shrinks the window if needed, then shifts it by the least distance that
 * brings it inside the available area.
 */
#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

void keepOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before the window manager has framed the window its frame is not known: leave room for a
    // caption and borders.
    const QSize frame = window.isVisible() && window.frameGeometry().size() != window.size()
                            ? window.frameGeometry().size() - window.size()
                            : QSize(16, 40);
    // Shrinking comes before placing: std::clamp below needs an outer size that fits the area, or
    // its upper bound would drop under its lower one.
    const QSize room = area.size() - frame;
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(std::min(window.width(), room.width()), std::min(window.height(), room.height()));
    const QSize outer = window.size() + frame;
    // QRect's right() is the last pixel inside, hence the + 1. With an area 0 to 1919 and an outer
    // width of 816, the largest left is 1104, so a window at 1500 moves there.
    const int left = std::clamp(window.x(), area.left(), area.right() + 1 - outer.width());
    const int top = std::clamp(window.y(), area.top(), area.bottom() + 1 - outer.height());
    if (left != window.x() || top != window.y())
        window.move(left, top);
}
