#include "VectorImage.h"

// The resource of that name holds the PNG drawn from the SVG at build time: the image reader
// knows it by its content.
QPixmap vectorImage(const QString& path) {
    return QPixmap(path);
}
