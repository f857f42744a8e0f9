/*
 * Reads .xlsx and .ods workbooks straight from their zip archive and XML parts into a TableData of
 * UTF-8 cells. openWorkbook checks the archive and names the format; each format then has its own
 * path to list the sheets and to read one, and both sheet readers feed the same TableBuilder,
 * which holds the limit on cells. Values come out as text in one common form, with dates as
 * MM/dd/yyyy and whole numbers without a fraction. Errors travel through one QString pointer in
 * which the first message wins, so an inner function can report the exact cause and its callers
 * may add a general one without harm. The XML helpers share a convention: the reader stands on an
 * element's start when they are called and on its end when they return.
 */
#include "WorkbookReader.h"

#include "FileKind.h"
#include "ImportFile.h"
#include "RecordColumns.h"
#include "TableBuilder.h"
#include "ZipArchive.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QXmlStreamReader>

#include <cmath>
#include <optional>

namespace {

constexpr char kXlsxWorkbook[] = "xl/workbook.xml";
constexpr char kXlsxWorkbookRels[] = "xl/_rels/workbook.xml.rels";
constexpr char kOdsContent[] = "content.xml";
constexpr char kOdsMimeType[] = "application/vnd.oasis.opendocument.spreadsheet";

// Elements are matched by namespace URI and not by prefix, since a document is free to bind
// another prefix to the same namespace.
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

// More columns than any spreadsheet program has: a sheet past it is damaged or made to hurt.
constexpr int kMaxColumns = 1 << 14;

enum class Format { None, Xlsx, Ods };

// Keeps the first message: a text already in error is not replaced. The constant false result lets
// callers write "return setError(...)" or put it after "||" as the failing branch. A null error is
// allowed and drops the message.
bool setError(QString* error, const QString& why) {
    if (error && error->isEmpty())
        *error = why;
    return false;
}

// For .xlsx the presence of the workbook part decides. An .ods needs both its content and the
// right mimetype, because other OpenDocument files, such as text documents, have a content.xml as
// well.
Format formatOf(ZipArchive& zip) {
    if (zip.contains(kXlsxWorkbook))
        return Format::Xlsx;
    QByteArray mime;
    if (zip.contains("mimetype") && zip.contains(kOdsContent) && zip.read("mimetype", mime) &&
        mime.trimmed() == kOdsMimeType)
        return Format::Ods;
    return Format::None;
}

// Opens the archive and names its format, or says why it is no workbook this reader takes.
Format openWorkbook(ZipArchive& zip, QString* error) {
    // The order gives the most useful message: an archive that did not open reports its own error,
    // and encryption is named before the format is looked at, which may need to read the mimetype
    // entry.
    if (!zip.isOpen())
        return setError(error, zip.errorString()), Format::None;
    if (zip.hasEncryptedEntry())
        return setError(error,
                        QStringLiteral(
                            "The workbook is encrypted: save it without a password and open it again.")),
               Format::None;
    const Format format = formatOf(zip);
    if (format == Format::None)
        setError(error,
                 QStringLiteral("The file is a zip archive but neither an .xlsx nor an .ods workbook."));
    return format;
}

QString xmlFailure(const char* part, const QXmlStreamReader& xml) {
    return QStringLiteral("The workbook is damaged: its part %1 is not well-formed (line %2: %3).")
        .arg(QLatin1String(part))
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// Returns true without touching error when the read succeeds; otherwise the archive's own message
// is passed on.
bool readPart(ZipArchive& zip, const char* part, QByteArray& bytes, QString* error) {
    return zip.read(part, bytes) || setError(error, zip.errorString());
}

// The value of an attribute by its local name, whatever its namespace prefix.
// The reader builds its attribute list anew on each call: an element's is taken once.
QStringView attribute(const QXmlStreamAttributes& attributes, QLatin1String name) {
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == name)
            return a.value();
    return {};
}

// A number as a spreadsheet shows it by default: whole numbers without a fraction, others with
// up to 15 significant digits. A text that is not a number stays as it is.
QString numberText(QStringView value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return value.toString();
    // The limit is 2^53; above it a double can no longer hold every whole number, so such values
    // take the 15-digit form at the end. Below it the cast to long long is exact.
    if (std::floor(number) == number && std::fabs(number) < 9007199254740992.0) {
        // Digits as written are kept when they are already a plain whole number.
        bool plain = !value.isEmpty();
        // Digits and minus signs are all that pass, so "007" keeps its zeros, while "5.0" and
        // "1E3" are rewritten as "5" and "1000".
        for (const QChar c : value)
            plain = plain && (c.isDigit() || c == QLatin1Char('-'));
        return plain ? value.toString() : QString::number(static_cast<long long>(number));
    }
    // Fifteen digits hide the binary rounding a file may store: "0.30000000000000004" becomes
    // "0.3".
    return QString::number(number, 'g', 15);
}

QString dateText(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("MM/dd/yyyy")) : QString();
}

// An .xlsx date serial: days since 1899-12-30 (the 1900 system, which counts a 29 February 1900
// that never was), or since 1904-01-01.
QString serialDateText(QStringView value, bool date1904) {
    bool ok = false;
    const double serial = value.toDouble(&ok);
    // Outside 0 to 2958465, which is 12/31/9999 in the 1900 system, the value is shown as a plain
    // number instead of a date.
    if (!ok || !std::isfinite(serial) || serial < 0 || serial > 2958465)
        return numberText(value);
    // The fraction is the time of day and is dropped: 45292.75 gives 45292, which is 01/01/2024 in
    // the 1900 system.
    const auto days = static_cast<qint64>(std::floor(serial));
    if (date1904)
        return dateText(QDate(1904, 1, 1).addDays(days));
    // Serials before the invented leap day need a base one day later: 1 gives 01/01/1900 and 59
    // gives 02/28/1900. From 61, which is 03/01/1900, the usual base fits; 60 itself has no real
    // date and comes out as 02/28/1900.
    if (days < 60)
        return dateText(QDate(1899, 12, 31).addDays(days));
    return dateText(QDate(1899, 12, 30).addDays(days));
}

// An ISO 8601 date or date and time (a .xlsx "d" cell, an .ods date value).
QString isoDateText(QStringView value) {
    const QString text = value.toString();
    // The first ten characters are the date, so "2024-03-05T10:00:00" gives 03/05/2024. Text that
    // does not parse is returned whole, not emptied.
    QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    return date.isValid() ? dateText(date) : text;
}

// ---- Office Open XML ----

// The text of the current element's "t" children and of its runs, phonetic hints left out.
QString richText(QXmlStreamReader& xml) {
    QString text;
    // The element's start is already consumed, hence 1. readElementText and skipCurrentElement eat
    // their own end tags and leave depth alone; just the containers entered here, such as runs,
    // are counted. A parse error ends the loop through atEnd, and the caller finds it with
    // hasError.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("t"))
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

// names and parts run in parallel: the same index means the same sheet. A part is empty when the
// sheet's relationship was not found.
struct XlsxBook {
    std::vector<QString> names;
    std::vector<QString> parts;
    QString sharedStrings;
    QString styles;
    bool date1904 = false;
};

// A relationship target as a part name: relative to xl/, or absolute from the root.
QString partName(QStringView target) {
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1).toString();
    // The common case: "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml".
    QString path = QStringLiteral("xl/") + target.toString();
    while (path.contains(QLatin1String("/../"))) {
        const qsizetype up = path.indexOf(QLatin1String("/../"));
        // Finds the slash before the folder that ".." cancels. In "xl/../a.xml" there is none, so
        // parent is -1 and the cut starts at 0, leaving "a.xml"; "xl/worksheets/../a.xml" becomes
        // "xl/a.xml".
        const qsizetype parent = path.lastIndexOf(QLatin1Char('/'), up - 1);
        path.remove(parent + 1, up + 4 - (parent + 1));
    }
    return path;
}

// Works in two passes, because the workbook part gives the order, names and relationship ids of
// the sheets, while the relationships part says which file each id stands for. The ids join the
// two at the end.
bool readXlsxBook(ZipArchive& zip, XlsxBook& book, QString* error) {
    QByteArray bytes;
    if (!readPart(zip, kXlsxWorkbook, bytes, error))
        return false;
    std::vector<QString> ids;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const QStringView value = attribute(xml.attributes(), QLatin1String("date1904"));
            book.date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            book.names.push_back(attribute(xml.attributes(), QLatin1String("name")).toString());
            // Matching by local name finds "r:id" under whatever prefix; the sheet's other number
            // is called "sheetId" and so is not taken for it.
            ids.push_back(attribute(xml.attributes(), QLatin1String("id")).toString());
        }
    }
    if (xml.hasError())
        return setError(error, xmlFailure(kXlsxWorkbook, xml));
    if (book.names.empty())
        return setError(error, QStringLiteral("The workbook has no sheet."));

    QHash<QString, QString> targets;
    if (!readPart(zip, kXlsxWorkbookRels, bytes, error))
        return false;
    QXmlStreamReader rels(bytes);
    while (!rels.atEnd()) {
        if (rels.readNext() != QXmlStreamReader::StartElement || rels.name() != QLatin1String("Relationship"))
            continue;
        const QString target = partName(attribute(rels.attributes(), QLatin1String("Target")));
        const QStringView type = attribute(rels.attributes(), QLatin1String("Type"));
        // Strings and styles are found by the end of their relationship type, as the start of that
        // URI differs between the transitional and strict forms of the format.
        if (type.endsWith(QLatin1String("/sharedStrings")))
            book.sharedStrings = target;
        else if (type.endsWith(QLatin1String("/styles")))
            book.styles = target;
        targets.insert(attribute(rels.attributes(), QLatin1String("Id")).toString(), target);
    }
    if (rels.hasError())
        return setError(error, xmlFailure(kXlsxWorkbookRels, rels));
    // An unknown id adds an empty part instead of being skipped, which would shift the sheets
    // after it. readXlsxSheet reports the gap when that sheet is asked for.
    for (const QString& id : ids)
        book.parts.push_back(targets.value(id));
    return true;
}

bool readSharedStrings(ZipArchive& zip, const QString& part, std::vector<QString>& strings, QString* error) {
    if (part.isEmpty() || !zip.contains(part.toUtf8().constData()))
        return true; // a workbook without strings
    QByteArray bytes;
    const QByteArray name = part.toUtf8();
    if (!readPart(zip, name.constData(), bytes, error))
        return false;
    QXmlStreamReader xml(bytes);
    // Every "si" adds an entry, even an empty one, since cells refer to strings by position.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings.push_back(richText(xml));
    // A parse error in the middle fails the whole part, although the strings before it were
    // already added.
    return !xml.hasError() || setError(error, xmlFailure(name.constData(), xml));
}

// Whether a number format shows a date: a built-in date format, or a format code with a day,
// month or year (text in quotes, escaped characters and [colour] sections aside).
bool isDateFormat(int id, const QString& code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    // No code was found for this id, and it is not one of the built-in date formats, so the number
    // is shown as a number.
    if (code.isEmpty())
        return false;
    bool quoted = false;
    // Looks for the first d, m or y that stands for itself. "dd/mm/yyyy" is a date at its first
    // letter, whereas the d in "[Red]0.00" and the letters in "0 \"days\"" are passed over.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*'))
            ++i;
        else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            // The loop's own step then moves past the bracket; an unclosed one ends the scan.
            i = close < 0 ? code.size() : close;
        } else if (c.toLower() == QLatin1Char('d') || c.toLower() == QLatin1Char('y') ||
                   c.toLower() == QLatin1Char('m'))
            return true;
    }
    return false;
}

// For each cell style (the "s" of a cell), whether it shows a date.
bool readDateStyles(ZipArchive& zip, const QString& part, std::vector<bool>& dateStyles, QString* error) {
    if (part.isEmpty() || !zip.contains(part.toUtf8().constData()))
        return true;
    QByteArray bytes;
    const QByteArray name = part.toUtf8();
    if (!readPart(zip, name.constData(), bytes, error))
        return false;
    QHash<int, QString> codes;
    // The styles part also holds "xf" elements under "cellStyleXfs". Counting those would shift
    // the positions that a cell's "s" refers to, so just the ones inside "cellXfs" are taken.
    bool inCellXfs = false;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt"))
                codes.insert(attribute(xml.attributes(), QLatin1String("numFmtId")).toInt(),
                             attribute(xml.attributes(), QLatin1String("formatCode")).toString());
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellXfs = true;
            else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = attribute(xml.attributes(), QLatin1String("numFmtId")).toInt();
                // The code is looked up at once and not after the loop: number formats stand
                // before the cell formats in a styles part, so codes is filled by now. Built-in
                // ids have no entry and give an empty code.
                dateStyles.push_back(isDateFormat(id, codes.value(id)));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return !xml.hasError() || setError(error, xmlFailure(name.constData(), xml));
}

// "AB12" as column 27 and row 11, from 0; false for anything else.
bool readCellReference(QStringView ref, int& row, int& column) {
    qsizetype i = 0;
    qint64 col = 0;
    // Letters are base-26 digits from 1 to 26: "AB" is 1 * 26 + 2 = 28, so column 27. The loop
    // stops once col passes the limit, which keeps a long run of letters from overflowing; the
    // letters left over then fail as a row number.
    while (i < ref.size() && ref[i] >= QLatin1Char('A') && ref[i] <= QLatin1Char('Z') && col <= kMaxColumns)
        col = col * 26 + (ref[i++].unicode() - 'A' + 1);
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    // Both outputs stay as they were on failure. "XFD", column 16384, is the last one accepted.
    if (i == 0 || !ok || r < 1 || r > (1 << 24) || col > kMaxColumns)
        return false;
    row = int(r - 1);
    column = int(col - 1);
    return true;
}

// Reads one worksheet part into the table. It keeps references to the strings, date styles and
// builder, so these have to outlive it; readXlsxSheet uses it as a temporary while they are its
// own locals or arguments.
class XlsxSheetReader {
public:
    XlsxSheetReader(const std::vector<QString>& strings, const std::vector<bool>& dateStyles, bool date1904,
                    TableBuilder& table)
        : strings_(strings), dateStyles_(dateStyles), date1904_(date1904), table_(table) {}

    bool read(const QByteArray& bytes, const char* part, QString* error) {
        QXmlStreamReader xml(bytes);
        // Starts before the first row, so that a first "row" element without a number becomes row
        // 0.
        int row = -1;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const QStringView name = xml.name();
            if (name == QLatin1String("row")) {
                bool ok = false;
                const int r = attribute(xml.attributes(), QLatin1String("r")).toInt(&ok);
                // The row number is optional: after a row with r="5" (index 4), one without r gets
                // index 5.
                row = ok && r >= 1 ? r - 1 : row + 1;
                nextColumn = 0;
            } else if (name == QLatin1String("c")) {
                // The place implied by position, used when the cell has no reference of its own. A
                // reference replaces both row and column.
                int cellRow = std::max(row, 0);
                int column = nextColumn;
                // Held in a variable because readCell moves the reader on to the cell's children,
                // after which the reader no longer has this cell's attributes.
                const QXmlStreamAttributes attributes = xml.attributes();
                const QStringView ref = attribute(attributes, QLatin1String("r"));
                if (!ref.isEmpty() && !readCellReference(ref, cellRow, column))
                    return setError(error,
                                    QStringLiteral("The workbook is damaged: a cell of %1 has the place %2.")
                                        .arg(QLatin1String(part), ref.toString()));
                // Set from the column actually used, so a cell without a reference that follows
                // "D1" lands in E.
                nextColumn = column + 1;
                QString text;
                if (!readCell(xml, attributes, text))
                    return setError(error,
                                    QStringLiteral("The workbook is damaged: a cell of %1 names a string it "
                                                   "does not hold.")
                                        .arg(QLatin1String(part)));
                if (!table_.setCell(cellRow, column, text.toUtf8()))
                    return setError(error, tooManyCells());
            } else if (name == QLatin1String("mergeCell")) {
                const QStringView ref = attribute(xml.attributes(), QLatin1String("ref"));
                const qsizetype colon = ref.indexOf(QLatin1Char(':'));
                int r1, c1, r2, c2;
                // A range that does not parse is ignored and not treated as damage. The four
                // numbers are read just when both ends succeeded, which is why they need no
                // starting values.
                if (colon > 0 && readCellReference(ref.left(colon), r1, c1) &&
                    readCellReference(ref.mid(colon + 1), r2, c2))
                    table_.addMerge(r1, c1, r2, c2);
            }
        }
        return !xml.hasError() || setError(error, xmlFailure(part, xml));
    }

    static QString tooManyCells() {
        return QStringLiteral(
            "The sheet has more cells (repeated and merged ones counted) than a workbook of its "
            "size holds.");
    }

private:
    // Reads the children first and interprets them afterwards, as the type decides which of them
    // counts. It returns false just for a shared string index that is missing or out of range,
    // which the caller reports as damage.
    bool readCell(QXmlStreamReader& xml, const QXmlStreamAttributes& attributes, QString& text) {
        const QStringView type = attribute(attributes, QLatin1String("t"));
        bool styleOk = false;
        const int style = attribute(attributes, QLatin1String("s")).toInt(&styleOk);
        QString value;
        QString inlineText;
        // Children other than "v" and "is" are skipped, the formula among them: a formula cell
        // gives the result stored in "v".
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("v"))
                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            else if (xml.name() == QLatin1String("is"))
                inlineText = richText(xml);
            else
                xml.skipCurrentElement();
        }
        if (type == QLatin1String("s")) {
            bool ok = false;
            // The value is a position in the shared strings: "0" is the first. An empty value is
            // not a number and fails too.
            const qsizetype index = value.toLongLong(&ok);
            if (!ok || index < 0 || std::size_t(index) >= strings_.size())
                return false;
            text = strings_[std::size_t(index)];
        } else if (type == QLatin1String("inlineStr")) {
            text = inlineText;
        } else if (type == QLatin1String("b")) {
            text = value.isEmpty()               ? QString()
                   : value == QLatin1String("1") ? QStringLiteral("TRUE")
                                                 : QStringLiteral("FALSE");
        } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
            text = value;
        } else if (type == QLatin1String("d")) {
            text = isoDateText(value);
        } else if (value.isEmpty()) {
            // A cell that has a style but no value ends here, before the style is looked at.
            text.clear();
        } else if (styleOk && style >= 0 && std::size_t(style) < dateStyles_.size() &&
                   dateStyles_[std::size_t(style)]) {
            text = serialDateText(value, date1904_);
        } else {
            text = numberText(value);
        }
        return true;
    }

    const std::vector<QString>& strings_;
    const std::vector<bool>& dateStyles_;
    bool date1904_;
    TableBuilder& table_;
};

// Reads book, strings and styles before the sheet, because its cells refer to the last two by
// index.
bool readXlsxSheet(ZipArchive& zip, int index, TableBuilder& table, QString* error) {
    XlsxBook book;
    if (!readXlsxBook(zip, book, error))
        return false;
    if (index < 0 || std::size_t(index) >= book.parts.size())
        return setError(error, QStringLiteral("The workbook has no sheet %1.").arg(index + 1));
    std::vector<QString> strings;
    std::vector<bool> dateStyles;
    if (!readSharedStrings(zip, book.sharedStrings, strings, error) ||
        !readDateStyles(zip, book.styles, dateStyles, error))
        return false;
    const QByteArray part = book.parts[std::size_t(index)].toUtf8();
    QByteArray bytes;
    if (part.isEmpty())
        return setError(error,
                        QStringLiteral("The workbook is damaged: its sheet %1 has no part.").arg(index + 1));
    if (!readPart(zip, part.constData(), bytes, error))
        return false;
    // The builder has to know the part's size before the first cell is set, since the limit on
    // cells takes it into account.
    table.limitByPartSize(bytes.size());
    return XlsxSheetReader(strings, dateStyles, book.date1904, table).read(bytes, part.constData(), error);
}

// ---- OpenDocument ----

bool isOds(const QXmlStreamReader& xml, const QString& ns, QLatin1String name) {
    return xml.name() == name && xml.namespaceUri() == ns;
}

// A repeat count of an .ods row or cell (1 when absent or not a number).
qint64 repeatOf(const QXmlStreamAttributes& attributes, QLatin1String name) {
    bool ok = false;
    const qint64 count = attributes.value(kTableNs, name).toLongLong(&ok);
    // Zero and negative counts become 1 as well, so a cell or row stands for itself at least once.
    return ok && count >= 1 ? count : 1;
}

// The text of a paragraph: its spans and links, "text:s" as blanks, tabs and line breaks;
// notes left out.
void appendParagraph(QXmlStreamReader& xml, QString& text) {
    // The same scheme as in richText, but with character data collected at every level: a span or
    // link raises depth and its text still counts.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        } else if (token == QXmlStreamReader::StartElement) {
            if (isOds(xml, kTextNs, QLatin1String("s"))) {
                bool ok = false;
                const int count = xml.attributes().value(kTextNs, QLatin1String("c")).toInt(&ok);
                // OpenDocument folds runs of blanks into one element: a count of 3 gives three
                // blanks, no count gives one. The cap of 1024 keeps a huge count in a tiny file
                // from filling memory.
                text += QString(ok && count > 0 ? std::min(count, 1024) : 1, QLatin1Char(' '));
                xml.skipCurrentElement();
            } else if (isOds(xml, kTextNs, QLatin1String("tab"))) {
                text += QLatin1Char('\t');
                xml.skipCurrentElement();
            } else if (isOds(xml, kTextNs, QLatin1String("line-break"))) {
                text += QLatin1Char('\n');
                xml.skipCurrentElement();
            } else if (isOds(xml, kOfficeNs, QLatin1String("annotation"))) {
                // A comment's text is not part of what the cell shows.
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
}

// One filled cell of the row being read. It carries no row number, since a repeated row writes the
// same cells at several rows.
struct OdsCell {
    int column;
    QString text;
};

// Reads one table of content.xml into the builder. Cells in this format carry no reference, so
// places are counted: row_ runs through the table and a local column through each row. row_ is not
// reset by read, so each table needs a reader of its own.
class OdsSheetReader {
public:
    explicit OdsSheetReader(TableBuilder& table) : table_(table) {}

    // Reads the table element the reader stands on.
    bool read(QXmlStreamReader& xml, QString* error) {
        // Counts the table itself and the row groups entered. readRow and skipCurrentElement
        // consume their own end tags, so an end tag seen here closes a group or, at 0, the table.
        int depth = 1;
        while (depth > 0 && !xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (isOds(xml, kTableNs, QLatin1String("table-row"))) {
                if (!readRow(xml, error))
                    return false;
            } else if (isOds(xml, kTableNs, QLatin1String("table-row-group")) ||
                       isOds(xml, kTableNs, QLatin1String("table-header-rows")) ||
                       isOds(xml, kTableNs, QLatin1String("table-rows"))) {
                ++depth; // rows inside
            } else {
                xml.skipCurrentElement();
            }
        }
        // No message is set for a parse error; readOdsSheet adds one.
        return !xml.hasError();
    }

private:
    bool readRow(QXmlStreamReader& xml, QString* error) {
        const qint64 repeat = repeatOf(xml.attributes(), QLatin1String("number-rows-repeated"));
        // The row is gathered whole before anything is written, because its repeat count applies
        // to all of its cells.
        cells_.clear();
        qint64 column = 0;
        while (xml.readNextStartElement()) {
            const bool covered = isOds(xml, kTableNs, QLatin1String("covered-table-cell"));
            if (!covered && !isOds(xml, kTableNs, QLatin1String("table-cell"))) {
                xml.skipCurrentElement();
                continue;
            }
            // Taken before cellText, which moves the reader to the end of the cell.
            const QXmlStreamAttributes attributes = xml.attributes();
            const qint64 columns = repeatOf(attributes, QLatin1String("number-columns-repeated"));
            const qint64 spanColumns = repeatOf(attributes, QLatin1String("number-columns-spanned"));
            const qint64 spanRows = repeatOf(attributes, QLatin1String("number-rows-spanned"));
            const QString text = cellText(xml, attributes);
            // Empty cells just move the column on. Sheets often pad rows with one empty cell
            // repeated thousands of times, and those neither take room nor hit the column limit.
            if (!text.isEmpty()) {
                if (column + columns > kMaxColumns)
                    return setError(error,
                                    QStringLiteral("The sheet has more than %1 columns.").arg(kMaxColumns));
                // A cell at column 2 repeated 3 times fills columns 2, 3 and 4.
                for (qint64 i = 0; i < columns; ++i)
                    cells_.push_back({int(column + i), text});
                // The last row and column are inclusive: a cell at row 4, column 1 spanning 2 rows
                // and 3 columns merges 4,1 to 5,3. Covered cells lie under another cell's span and
                // start none.
                if (!covered && (spanColumns > 1 || spanRows > 1))
                    table_.addMerge(int(row_), int(column),
                                    int(std::min<qint64>(row_ + spanRows - 1, 1 << 24)),
                                    int(std::min<qint64>(column + spanColumns - 1, kMaxColumns)));
            }
            // Held one past the limit, so the number stays small while a filled cell further on
            // still fails the check above.
            column = std::min<qint64>(column + columns, qint64(kMaxColumns) + 1);
        }
        if (xml.hasError())
            return false;
        // Empty rows take no room, however often repeated: only a row with cells is written out.
        if (!cells_.empty()) {
            for (qint64 r = 0; r < repeat; ++r)
                for (const OdsCell& cell : cells_)
                    if (row_ + r >= (1 << 24) ||
                        !table_.setCell(int(row_ + r), cell.column, cell.text.toUtf8()))
                        return setError(error, XlsxSheetReader::tooManyCells());
        }
        // Capped at the first row that is refused, so filled rows after a long empty stretch fail
        // and do not wrap around when cast to int.
        row_ = std::min<qint64>(row_ + repeat, qint64(1) << 24);
        return true;
    }

    // The cell as shown: a number's value, a date's value as a date, a boolean, else its text.
    static QString cellText(QXmlStreamReader& xml, const QXmlStreamAttributes& attributes) {
        const QStringView type = attributes.value(kOfficeNs, QLatin1String("value-type"));
        QString text;
        if (type == QLatin1String("float")) {
            text = numberText(attributes.value(kOfficeNs, QLatin1String("value")));
        } else if (type == QLatin1String("date")) {
            text = isoDateText(attributes.value(kOfficeNs, QLatin1String("date-value")));
        } else if (type == QLatin1String("boolean")) {
            const QStringView value = attributes.value(kOfficeNs, QLatin1String("boolean-value"));
            text = value == QLatin1String("true") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        }
        // Settled before the loop, because text grows inside it. A number or date with an empty
        // attribute falls back to the paragraphs; types not handled above, such as percentage and
        // currency, use them as well.
        const bool valueTaken = !text.isEmpty();
        bool firstParagraph = true;
        while (xml.readNextStartElement()) {
            if (!valueTaken && isOds(xml, kTextNs, QLatin1String("p"))) {
                // A flag and not a test for empty text: an empty first paragraph still counts as a
                // line, so the second starts after a break.
                if (!firstParagraph)
                    text += QLatin1Char('\n');
                firstParagraph = false;
                appendParagraph(xml, text);
            } else {
                // Children are skipped even when the value is known, as the reader has to end on
                // the cell's own end tag for readRow to go on.
                xml.skipCurrentElement();
            }
        }
        // A string cell may keep its text in the attribute alone; it is used when no paragraph
        // gave any.
        if (!valueTaken && text.isEmpty() && type == QLatin1String("string"))
            text = attributes.value(kOfficeNs, QLatin1String("string-value")).toString();
        return text;
    }

    TableBuilder& table_;
    std::vector<OdsCell> cells_;
    qint64 row_ = 0;
};

// Walks the spreadsheet's tables of content.xml: visit is called on each table element with its
// index and name and returns whether to read it (else it is skipped); false stops the walk.
template <typename Visit>
bool walkOdsTables(ZipArchive& zip, QString* error, TableBuilder* table, Visit visit) {
    // visit has to consume the table it is given when it returns true. Otherwise the walk would go
    // on inside it and count a nested table as a further sheet.
    QByteArray bytes;
    if (!readPart(zip, kOdsContent, bytes, error))
        return false;
    if (table)
        table->limitByPartSize(bytes.size());
    QXmlStreamReader xml(bytes);
    int index = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (isOds(xml, kTableNs, QLatin1String("table"))) {
            // Stopping early leaves the rest of the part unparsed, so damage after the chosen
            // table goes unnoticed here.
            if (!visit(xml, index++))
                return !xml.hasError() || setError(error, xmlFailure(kOdsContent, xml));
            continue;
        }
    }
    return !xml.hasError() || setError(error, xmlFailure(kOdsContent, xml));
}

std::vector<QString> odsSheetNames(ZipArchive& zip, QString* error) {
    std::vector<QString> names;
    const bool read = walkOdsTables(zip, error, nullptr, [&](QXmlStreamReader& xml, int) {
        names.push_back(xml.attributes().value(kTableNs, QLatin1String("name")).toString());
        xml.skipCurrentElement();
        return true;
    });
    if (read && names.empty())
        setError(error, QStringLiteral("The workbook has no sheet."));
    // All names or none: a parse error anywhere in the part discards those already found.
    return read ? names : std::vector<QString>();
}

// Three outcomes are kept apart: walked is false when the part cannot be read, ok when the chosen
// table failed, and found when the index lies past the last table.
bool readOdsSheet(ZipArchive& zip, int index, TableBuilder& table, QString* error) {
    bool found = false;
    bool ok = true;
    const bool walked = walkOdsTables(zip, error, &table, [&](QXmlStreamReader& xml, int at) {
        if (at != index) {
            xml.skipCurrentElement();
            return true;
        }
        found = true;
        ok = OdsSheetReader(table).read(xml, error);
        // Ends the walk, since the tables after the chosen one are not needed.
        return false;
    });
    // This general message stays unused when the table reader has already set a closer one, such
    // as too many cells.
    if (!walked || !ok)
        return setError(error,
                        QStringLiteral("The workbook is damaged: its part content.xml cannot be read."));
    return found || setError(error, QStringLiteral("The workbook has no sheet %1.").arg(index + 1));
}

} // namespace

bool isWorkbook(QByteArrayView bytes) {
    return looksLikeWorkbook(bytes);
}

// Gives the names in the order whose positions readWorkbookSheet takes as index. An empty result
// means failure, with the cause in error; a workbook without sheets counts as one.
std::vector<QString> workbookSheetNames(const QByteArray& bytes, QString* error) {
    ZipArchive zip(bytes);
    switch (openWorkbook(zip, error)) {
    case Format::Xlsx: {
        XlsxBook book;
        return readXlsxBook(zip, book, error) ? book.names : std::vector<QString>();
    }
    case Format::Ods:
        return odsSheetNames(zip, error);
    case Format::None:
        break;
    }
    return {};
}

int sheetIndexFor(const std::vector<QString>& names, const QString& choice) {
    // Names go before numbers: with sheets "2024" and "2", the choice "2" is index 1 because of
    // its name, and "1" is index 0 by number. The match is exact, case included.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == choice)
            return int(i);
    bool ok = false;
    const int number = choice.toInt(&ok);
    return ok && number >= 1 && std::size_t(number) <= names.size() ? number - 1 : -1;
}

// Reads the sheet at index, counted from 0. Success is seen by the caller in error staying empty,
// so each failing path has to leave a message there.
WorkbookSheet readWorkbookSheet(const QByteArray& bytes, int index, QString* error) {
    WorkbookSheet sheet;
    ZipArchive zip(bytes);
    TableBuilder table(MaxCellCount);
    bool read = false;
    switch (openWorkbook(zip, error)) {
    case Format::Xlsx:
        read = readXlsxSheet(zip, index, table, error);
        break;
    case Format::Ods:
        read = readOdsSheet(zip, index, table, error);
        break;
    case Format::None:
        break;
    }
    if (!read) {
        // A failed read still returns a table of the usual width with no rows.
        sheet.data.columnCount = RecordColumnCount;
        return sheet;
    }
    sheet.data = table.take();
    // The sheet readers check the result of setCell but not of addMerge, so the budget is asked
    // about again once the table is complete.
    if (table.overBudget()) {
        setError(error, XlsxSheetReader::tooManyCells());
        // Drops the rows already taken, so a sheet that is too large is not passed on in part.
        sheet.data = TableData();
        sheet.data.columnCount = RecordColumnCount;
        return sheet;
    }
    // Done last, on a table known to be within the budget; it decides whether the sheet is marked
    // as having a header.
    sheet.hasHeader = takeHeaderRow(sheet.data);
    return sheet;
}
