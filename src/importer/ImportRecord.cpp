#include "ImportRecord.h"

#include "MFunStr.h"
#include "RecordRules.h"
#include "TextEncoding.h"

#include <optional>

namespace {

// Nothing when a character has no Windows-1252 form: the encoder writes each such character as
// one "?", so the bytes then hold more of them than the text.
std::optional<std::string> toHostText(const QString& text) {
    const QByteArray bytes = encodeText(text, FileEncoding::Windows1252);
    if (bytes.count('?') != text.count(QLatin1Char('?')))
        return std::nullopt;
    return bytes.toStdString();
}

struct NamedCell {
    const char* column;
    const QString* text;
};

// Which carried cell makes the record unsendable.
QString refusalOf(const ImportRecordCells& cells) {
    std::vector<NamedCell> carried = {
        {"PATIENT", &cells.patient}, {"INSTITUTION", &cells.institution}, {"TYPE", &cells.type}};
    if (typeSlot(cells.type) != 0)
        carried.push_back({"TYPE MODIFIER", &cells.modifier});
    carried.push_back({"DESIRED DATE", &cells.desiredDate});
    for (const NamedCell& cell : carried)
        if (const QString problem = travelProblem(*cell.text); !problem.isEmpty())
            return QLatin1String(cell.column) + QLatin1Char(' ') + problem;
    Q_UNREACHABLE();
    return {};
}

// The host's text with its control characters (C0, DEL, C1) as \xHH: in a cell none of them can
// drive a terminal that shows the saved file, nor break the record's line, and the escape, plain
// ASCII without a delimiter or quote, reads back from a saved file in either encoding as it was
// written. The host's own backslashes stay: the status is read by people, not unescaped.
QString withVisibleControls(const QString& text) {
    static const char digits[] = "0123456789ABCDEF";
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7F && code < 0xA0)) {
            shown += QLatin1String("\\x");
            shown += QLatin1Char(digits[code >> 4]);
            shown += QLatin1Char(digits[code & 0x0F]);
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace

QString importRecordText(const ImportRecordCells& cells) {
    QString record = cells.patient + QLatin1String("^^") + cells.institution + QLatin1Char('^') + cells.type;
    const int slot = typeSlot(cells.type);
    if (slot == 0)
        return record + cells.desiredDate;
    record += QString(slot + 1, QLatin1Char('^')) + cells.modifier;
    return record + QString(6 - slot, QLatin1Char('^')) + cells.desiredDate;
}

ImportRecord buildImportRecord(const ImportRecordCells& cells) {
    // The whole record is checked at once; only a record that fails is looked at cell by cell.
    const QString text = importRecordText(cells);
    const qsizetype carets = typeSlot(cells.type) != 0 ? 10 : 3;
    if (text.count(QLatin1Char('^')) == carets) {
        if (std::optional<std::string> bytes = toHostText(text))
            return {std::move(*bytes), {}};
    }
    return {{}, refusalOf(cells)};
}

QString ImportVerdict::status() const {
    return kind == Imported ? kImportedStatus : kFailedPrefix + reason;
}

ImportVerdict readImportReply(const std::vector<std::string>& replyLines) {
    ImportVerdict verdict;
    if (replyLines.empty())
        return verdict;
    const std::string first = Piece(replyLines[0], "^", 1);
    if (first == "1") {
        verdict.kind = ImportVerdict::Imported;
    } else if (first == "-1") {
        verdict.kind = ImportVerdict::Refused;
        verdict.reason = withVisibleControls(fromHostText(Piece(replyLines[0], "^", 2)));
    }
    return verdict;
}

ImportVerdict unsendableVerdict(const ImportRecord& record) {
    return {ImportVerdict::Refused, record.refusal};
}

QString importedLogLine(const ImportRecordCells& cells) {
    const QLatin1String gap("     ");
    return cells.patient + gap + cells.institution + gap + cells.type + gap + cells.modifier +
           QLatin1String(" imported successfully");
}

QString fromHostText(const std::string& bytes) {
    return decodeText(QByteArrayView(bytes.data(), qsizetype(bytes.size())), FileEncoding::Windows1252);
}
