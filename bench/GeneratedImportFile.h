#pragma once
// Import files for benchmarks: records like the ones staff prepare, made from a repeatable stream
// of numbers so that every run measures the same bytes.
#include <QByteArray>

namespace benchfiles {

// A 100 MB file: the size the grid and the reader are measured at.
constexpr qsizetype LargeFileSize = 100 * 1024 * 1024;

struct Random {
    quint64 state = 0x2545F4914F6CDD1DULL;
    quint32 next(quint32 bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<quint32>(state >> 33) % bound;
    }
};

// One record line: a quoted name with a comma, the status sometimes quoted with doubled quotes.
inline QByteArray recordLine(Random& random) {
    static const char* const institutions[] = {"TARVIK MAIN", "TARVIK NORTH CLINIC", "TARVIK EAST",
                                               "TARVIK RIVERSIDE"};
    static const char* const modifiers[] = {"RED TEAM", "BLUE TEAM NURSE", "SKIN CARE CLINIC", "CARDIOLOGY",
                                            "PURPLE TEAM"};
    static const char* const statuses[] = {"", "", "success", "Failed - Patient not found",
                                           "Failed - Duplicate \"entry\""};
    QByteArray line = "\"PATIENT" + QByteArray::number(random.next(900000) + 100000) + ",FIRST\",";
    line += institutions[random.next(4)];
    line += ',' + QByteArray::number(random.next(4) + 1) + ',';
    line += modifiers[random.next(5)];
    line += ',' + QByteArray::number(random.next(12) + 1) + '/' + QByteArray::number(random.next(28) + 1) +
            '/' + QByteArray::number(2026 + random.next(3)) + ',';
    const QByteArray status = statuses[random.next(5)];
    line += status.contains('"') ? "\"" + QByteArray(status).replace("\"", "\"\"") + "\"" : status;
    return line + "\r\n";
}

// Whole lines, at least `size` bytes of them.
inline QByteArray generatedFile(qsizetype size) {
    Random random;
    QByteArray bytes;
    bytes.reserve(size + 256);
    while (bytes.size() < size)
        bytes += recordLine(random);
    return bytes;
}

// The first `records` lines of the same stream.
inline QByteArray generatedRecords(int records) {
    Random random;
    QByteArray bytes;
    for (int i = 0; i < records; ++i)
        bytes += recordLine(random);
    return bytes;
}

} // namespace benchfiles
