/*
 * Copies standard input in chunks of 1 MiB to a temporary file, which exists as long as the object
 * that owns it.
 */
#include "StandardInputFile.h"

#include "TableData.h"

#include <QFile>

#include <cstdio>

bool StandardInputFile::read(QString* reason) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly) || !file_.open()) {
        *reason = in.isOpen() ? file_.errorString() : in.errorString();
        return false;
    }
    constexpr qint64 kChunk = 1 << 20;
    qint64 total = 0;
    for (;;) {
        const QByteArray bytes = in.read(kChunk);
        // An empty read means either the end or an error; only error() tells them apart.
        if (bytes.isEmpty()) {
            if (in.error() != QFileDevice::NoError) {
                *reason = in.errorString();
                return false;
            }
            break;
        }
        total += bytes.size();
        // Tested before the write; an input of exactly MaxFileSize bytes is refused too.
        if (total >= MaxFileSize) {
            *reason = QStringLiteral("the input is not smaller than %1 bytes").arg(MaxFileSize);
            return false;
        }
        if (file_.write(bytes) != bytes.size()) {
            *reason = file_.errorString();
            return false;
        }
    }
    // Writes are buffered, and a reader opening path() sees only what was flushed.
    if (!file_.flush()) {
        *reason = file_.errorString();
        return false;
    }
    return true;
}
