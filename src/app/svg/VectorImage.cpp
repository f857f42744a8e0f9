/*
 * Draws an SVG at its default size onto a pixmap cleared to transparent beforehand.
 */
#include "VectorImage.h"

#include <QPainter>
#include <QSvgRenderer>

QPixmap vectorImage(const QString& path) {
    QSvgRenderer renderer(path);
    QPixmap pixmap(renderer.defaultSize());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
