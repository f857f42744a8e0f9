#pragma once
// Read-only access to the entries of a zip archive held in memory (a workbook), through libzip.
// An entry is read whole, within bounds that keep a small archive from growing into gigabytes:
// an entry is refused when it would be larger than MaxEntrySize, or larger than 1 MiB and more
// than MaxCompressionRatio times its compressed size; the bounds hold for the bytes actually
// inflated, not only for the sizes the archive claims.
#include <QByteArray>
#include <QString>

#include <cstdint>

struct zip;

class ZipArchive {
public:
    static constexpr std::int64_t MaxEntrySize = std::int64_t(512) << 20;
    static constexpr std::int64_t MaxCompressionRatio = 200;

    // Opens the archive in bytes, which must outlive it; errorString() says why when not isOpen().
    explicit ZipArchive(const QByteArray& bytes);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return archive_ != nullptr; }
    const QString& errorString() const { return error_; }

    bool contains(const char* name) const;
    // Whether an entry is encrypted (a password-protected archive).
    bool hasEncryptedEntry() const;
    // The whole entry; false (with errorString()) when missing, damaged or past a bound.
    bool read(const char* name, QByteArray& out);

private:
    bool fail(const QString& why);

    zip* archive_ = nullptr;
    QString error_;
};
