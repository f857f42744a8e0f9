/*
 * Recognises content that is not a text import file by its first bytes, and words what it looks
 * like for the user. One signature table drives this: the first entry that matches hands the whole
 * content to its kind function, which for zip and compound files searches for the names of inner
 * parts. The check that needs only a file's beginning uses the same table, so an entry added there
 * changes both answers.
 */
#include "FileKind.h"

#include <QByteArray>

#include <cstring>

namespace {

// Names that stand in a zip archive's entry headers: an Office Open XML or OpenDocument file
// names its parts there, and an OpenDocument file begins with its stored "mimetype" entry.
struct ZipKind {
    const char* entry;
    const char* looksLike;
};

// The order matters twice: zipKind takes the first entry found, and looksLikeWorkbook reads places
// 0 and 1 as the spreadsheets, so an entry put before them would change what counts as a workbook.
constexpr ZipKind zipKinds[] = {
    {"xl/workbook", "a spreadsheet (.xlsx)"},
    {"mimetypeapplication/vnd.oasis.opendocument.spreadsheet", "a spreadsheet (.ods)"},
    {"word/document", "a document (.docx)"},
    {"mimetypeapplication/vnd.oasis.opendocument.text", "a document (.odt)"},
    {"ppt/presentation", "a presentation (.pptx)"},
};

QString zipKind(QByteArrayView bytes) {
    for (const ZipKind& kind : zipKinds)
        if (bytes.indexOf(QByteArrayView(kind.entry)) >= 0)
            return QString::fromLatin1(kind.looksLike);
    return QStringLiteral("a zip archive");
}

// Compound files (the older Office formats) name their streams in UTF-16.
QByteArray utf16Name(const char* name) {
    // "Book" becomes the eight bytes B 0 o 0 o 0 k 0, low byte first; this way of widening holds
    // for ASCII names only.
    QByteArray bytes;
    for (const char* p = name; *p; ++p)
        bytes.append(*p).append('\0');
    return bytes;
}

QString compoundFileKind(QByteArrayView bytes) {
    // Office keeps a password-protected .xlsx or .docx as a compound file with its package encrypted.
    if (bytes.indexOf(utf16Name("EncryptedPackage")) >= 0)
        return QStringLiteral("a password-protected Office file (save it without a password and open it again)");
    // Both names are needed: the search is exact in case, and "Workbook" ends in a small "book",
    // so looking for "Book" does not find it.
    if (bytes.indexOf(utf16Name("Workbook")) >= 0 || bytes.indexOf(utf16Name("Book")) >= 0)
        return QStringLiteral("a spreadsheet (.xls)");
    if (bytes.indexOf(utf16Name("WordDocument")) >= 0)
        return QStringLiteral("a document (.doc)");
    return QStringLiteral("an Office file (.xls, .doc or .ppt)");
}

QString fixedKind(const char* looksLike, QByteArrayView) {
    return QString::fromLatin1(looksLike);
}

struct Signature {
    const char* start;
    QString (*kind)(QByteArrayView whole);
};

// Each start is measured up to its first NUL, so a signature holding a zero byte would be cut
// short there and match too much.
const Signature signatures[] = {
    {"PK\x03\x04", zipKind},
    {"PK\x05\x06", zipKind}, // an empty archive
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", compoundFileKind},
    {"%PDF-", [](QByteArrayView b) { return fixedKind("a PDF document", b); }},
    {"\x1F\x8B", [](QByteArrayView b) { return fixedKind("a compressed file (gzip)", b); }},
};

const Signature* signatureOf(QByteArrayView start) {
    for (const Signature& signature : signatures)
        if (start.startsWith(QByteArrayView(signature.start)))
            return &signature;
    return nullptr;
}

} // namespace

QString whyNotText(QByteArrayView bytes) {
    if (const Signature* signature = signatureOf(bytes))
        return QStringLiteral("The file looks like %1, not a text import file.").arg(signature->kind(bytes));
    if (std::memchr(bytes.data(), '\0', static_cast<std::size_t>(bytes.size())))
        return QStringLiteral("The file holds NUL bytes, which no text import file holds: it is not a text file.");
    return {};
}

bool looksLikeWorkbook(QByteArrayView bytes) {
    if (!bytes.startsWith("PK\x03\x04"))
        return false;
    for (const char* entry : {zipKinds[0].entry, zipKinds[1].entry})
        if (bytes.indexOf(QByteArrayView(entry)) >= 0)
            return true;
    return false;
}

bool startsLikeAnotherKind(QByteArrayView start) {
    return signatureOf(start) || start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF");
}
