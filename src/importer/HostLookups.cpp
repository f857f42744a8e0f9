/*
 * Asks the host for its lists and cuts the names out of the replies. Each lookup clears the
 * broker's parameters, calls one procedure and takes one caret-separated piece from every line
 * behind the reply's leading lines. waitListTypeNumber needs no broker and turns a TYPE cell into
 * the number that typeModifierList takes.
 */
#include "HostLookups.h"

#include "Convert.h"
#include "ImportRecord.h"
#include "MFunStr.h"
#include "Trpcb.h"
#include "WireConstants.h"

namespace {

// Pieces count from 1: piece 2 of "12^Blue" is "Blue". A reply with no line at firstLine gives an
// empty list.
std::vector<QString> pieces(const std::vector<std::string>& lines, std::size_t firstLine, int piece) {
    std::vector<QString> list;
    for (std::size_t i = firstLine; i < lines.size(); ++i)
        list.push_back(fromHostText(Piece(lines[i], "^", piece)));
    return list;
}

// Called without parameters, whatever an earlier call left in Param.
const std::vector<std::string>& lookup(TRPCBroker& broker, const std::string& procedure) {
    broker.Param().Clear();
    return CallRemote(broker, procedure);
}

} // namespace

std::vector<QString> institutionList(TRPCBroker& broker) {
    return institutionNames(institutionReply(broker));
}

std::vector<std::string> institutionReply(TRPCBroker& broker) {
    return lookup(broker, kInstitutionsProcedure);
}

std::vector<QString> institutionNames(const std::vector<std::string>& reply) {
    return pieces(reply, 1, 1);
}

std::string typeModifierProcedure(int waitListType) {
    static const char* const procedures[] = {kTeamsProcedure, kTeamPositionsProcedure, kServicesProcedure,
                                             kClinicsProcedure};
    // The range is tested before the array is indexed; type 1 is entry 0.
    return waitListType >= 1 && waitListType <= 4 ? procedures[waitListType - 1] : std::string();
}

std::vector<QString> typeModifierList(TRPCBroker& broker, int waitListType) {
    const std::string procedure = typeModifierProcedure(waitListType);
    if (procedure.empty())
        return {};
    // Two leading lines are skipped here, against one for institutions.
    return pieces(lookup(broker, procedure), 2, 2);
}

std::optional<int> waitListTypeNumber(const QString& typeCell) {
    qsizetype start = 0;
    // Skips spaces only, not tabs.
    while (start < typeCell.size() && typeCell[start] == QLatin1Char(' '))
        ++start;
    try {
        // The range is not limited to 1 to 4; typeModifierList answers other numbers with an empty
        // list.
        return strToInt(typeCell.mid(start).toStdString());
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}
