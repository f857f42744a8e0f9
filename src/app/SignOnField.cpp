#include "SignOnField.h"

#include "ImportRecord.h"
#include "MFunStr.h"
#include "SelDiv.h"
#include "Trpcb.h"

namespace {

// The user details give "number^name"; a division chosen at sign-on is its number alone, named
// in the list the host gave. Either way it reads "name (number)".
QString divisionText(const TTorvoUser& user, const std::vector<std::string>& listed) {
    const std::string number = Piece(user.Division, "^", 1);
    if (number.empty())
        return {};
    if (const std::string name = Piece(user.Division, "^", 2); !name.empty())
        return fromHostText(name) + QStringLiteral(" (%1)").arg(fromHostText(number));
    for (std::size_t line = 1; line < listed.size(); ++line)
        if (Piece(listed[line], "^", 3) == number)
            return fromHostText(Piece(listed[line], "^", 2)) +
                   QStringLiteral(" (%1)").arg(fromHostText(number));
    return fromHostText(number);
}

} // namespace

QString signedOnText(const TTorvoUser& user, const std::vector<std::string>& divisionList,
                     const std::string& server, int port) {
    QString text = QStringLiteral("%1:%2").arg(fromHostText(server)).arg(port);
    if (!user.Info1.empty())
        text = fromHostText(user.Info1) + QStringLiteral(" on ") + text;
    if (const QString division = divisionText(user, divisionList); !division.isEmpty())
        text += QStringLiteral(", ") + division;
    return text;
}

QString signedOnText(TRPCBroker& broker) {
    // The silent path keeps the host's list in the login object, the sign-on window's choice in
    // the list the window showed.
    const std::vector<std::string>& listed =
        broker.LogIn().DivisionList.empty() ? DivisionLines() : broker.LogIn().DivisionList;
    return signedOnText(broker.User(), listed, broker.Server(), broker.ListenerPort);
}
