#pragma once
// Bytes from the system's cryptographic random source, for salts, keys and nonces.
#include <QByteArray>

QByteArray randomBytes(int count);
