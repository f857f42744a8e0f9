/*
 * Draws each of count bytes, 0 to 255, from Qt's system random generator.
 */
#include "RandomBytes.h"

#include <QRandomGenerator>

QByteArray randomBytes(int count) {
    QByteArray bytes(count, '\0');
    QRandomGenerator* generator = QRandomGenerator::system();
    for (char& byte : bytes)
        byte = char(generator->bounded(256));
    return bytes;
}
