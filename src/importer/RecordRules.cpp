/*
 * Judges single cells by pure functions of their text: typeSlot for the TYPE, travelProblem for
 * the characters. The problem functions return an empty string when nothing is wrong.
 */
#include "RecordRules.h"

#include "HostLookups.h"
#include "Windows1252.h"

namespace {

// "3" gives 3; "12" and " 2" give 0 by their length, "5" by its range.
int slotOf(qsizetype size, char16_t first) {
    return size == 1 && first >= u'1' && first <= u'4' ? first - u'0' : 0;
}

// Characters without a form are written as "?".
bool hasWindows1252Form(QChar c) {
    // A real "?" converts to itself, so it is accepted before the comparison that takes "?" as a
    // failure.
    return c == QLatin1Char('?') || toWindows1252(QStringView(&c, 1)) != "?";
}

} // namespace

int typeSlot(QStringView type) {
    return slotOf(type.size(), type.isEmpty() ? 0 : type[0].unicode());
}

int typeSlot(QByteArrayView type) {
    return slotOf(type.size(), type.isEmpty() ? 0 : char16_t(static_cast<unsigned char>(type[0])));
}

QString typeProblem(QStringView type) {
    if (typeSlot(type) != 0)
        return {};
    const std::optional<int> listed = waitListTypeNumber(type.toString());
    if (listed && *listed >= 1 && *listed <= 4 && type.trimmed().size() == 1)
        return QStringLiteral("must be 1, 2, 3 or 4 without blanks before it");
    return QStringLiteral("must be 1, 2, 3 or 4");
}

bool canTravel(QChar c) {
    return c != QLatin1Char('^') && hasWindows1252Form(c);
}

QString travelProblem(QStringView text) {
    // Checked first, so a text with both faults reports the caret.
    if (text.contains(QLatin1Char('^')))
        return kCaretProblem;
    for (const QChar c : text)
        if (!hasWindows1252Form(c))
            return kNotWindows1252Problem;
    return {};
}
