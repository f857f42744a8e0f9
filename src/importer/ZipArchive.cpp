/*
 * Opens a zip archive over the caller's bytes through libzip and unpacks single entries into
 * memory. The constructor leaves either an open handle or an error text, and the other methods
 * test that handle first, so they simply answer false on an archive that did not open. A read
 * looks the entry up, rejects encrypted ones, fixes a size bound and then inflates in chunks
 * against it. Failures share one error text, which a later successful read does not clear.
 */
#include "ZipArchive.h"

#include <zip.h>

#include <algorithm>

ZipArchive::ZipArchive(const QByteArray& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    if (source) {
        archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        // An opened archive owns the source and frees it itself; only after a failed open is it
        // still ours to free.
        if (!archive_)
            zip_source_free(source);
    }
    if (!archive_)
        error_ = QStringLiteral("The workbook is damaged (%1).")
                     .arg(QString::fromLocal8Bit(zip_error_strerror(&error)));
    zip_error_fini(&error);
}

ZipArchive::~ZipArchive() {
    if (archive_)
        zip_discard(archive_);
}

// Returns false so that a caller can record the reason and leave in one statement.
bool ZipArchive::fail(const QString& why) {
    error_ = why;
    return false;
}

bool ZipArchive::contains(const char* name) const {
    return archive_ && zip_name_locate(archive_, name, 0) >= 0;
}

bool ZipArchive::hasEncryptedEntry() const {
    if (!archive_)
        return false;
    const zip_int64_t entries = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        // An entry whose details cannot be read, or that states no encryption method, does not
        // count as encrypted.
        if (zip_stat_index(archive_, zip_uint64_t(i), 0, &stat) == 0 &&
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return true;
    }
    return false;
}

bool ZipArchive::read(const char* name, QByteArray& out) {
    out.clear();
    if (!archive_)
        return false;
    const zip_int64_t index = zip_name_locate(archive_, name, 0);
    if (index < 0)
        return fail(QStringLiteral("The workbook is damaged: it has no part %1.").arg(QLatin1String(name)));
    zip_stat_t stat;
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0)
        return fail(QStringLiteral("The workbook is damaged (%1).")
                        .arg(QString::fromLocal8Bit(zip_strerror(archive_))));
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return fail(
            QStringLiteral("The workbook is encrypted: save it without a password and open it again."));
    const std::int64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? std::int64_t(stat.comp_size) : 0;
    // With 1,000 compressed bytes the ratio gives 200,000, so the 1 MiB floor applies; 10,000 give
    // 2,000,000; 3 MiB would give 600 MiB and is cut to 512 MiB. An unknown compressed size counts
    // as 0 and gets the floor.
    const std::int64_t bound = std::min<std::int64_t>(
        MaxEntrySize, std::max<std::int64_t>(std::int64_t(1) << 20, compressed * MaxCompressionRatio));
    const auto tooLarge = [&] {
        return fail(
            QStringLiteral("The workbook's part %1 unpacks to more than %2 bytes, which no wait list needs: "
                           "it is refused as a zip bomb.")
                .arg(QLatin1String(name))
                .arg(bound));
    };
    // Checked before the reserve below, so a huge declared size is refused without allocating for
    // it.
    if ((stat.valid & ZIP_STAT_SIZE) && std::int64_t(stat.size) > bound)
        return tooLarge();
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        return fail(QStringLiteral("The workbook's part %1 cannot be read (%2).")
                        .arg(QLatin1String(name), QString::fromLocal8Bit(zip_strerror(archive_))));
    if (stat.valid & ZIP_STAT_SIZE)
        out.reserve(qsizetype(stat.size));
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0) {
            ok = fail(QStringLiteral("The workbook's part %1 is damaged (%2).")
                          .arg(QLatin1String(name), QString::fromLocal8Bit(zip_file_strerror(file))));
            break;
        }
        if (got == 0)
            break;
        // Tested before appending, so out never grows past the bound even when the declared size
        // was too small or absent.
        if (out.size() + got > bound) {
            ok = tooLarge();
            break;
        }
        out.append(chunk, qsizetype(got));
    }
    zip_fclose(file);
    // A failure midway leaves no partial entry for the caller.
    if (!ok)
        out.clear();
    return ok;
}
