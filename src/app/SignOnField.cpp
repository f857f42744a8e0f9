/*
 * Builds the one-line sign-on text from the host and port outwards: the user goes in front and the
 * division behind, each only when there is something to show.
 */
#include "SignOnField.h"

#include "ImportRecord.h"
#include "MFunStr.h"
#include "Trpcb.h"

namespace {

// The user details give "number^name"; a division chosen at sign-on is its number alone, named
// in the list the host gave.
QString divisionText(const TTorvoUser& user, const TTorvoLogin& login) {
    const std::string number = Piece(user.Division, "^", 1);
    if (number.empty())
        return {};
    // A user division of "500^EAST" becomes "EAST (500)"; with "500" alone the name is looked up
    // below.
    if (const std::string name = Piece(user.Division, "^", 2); !name.empty())
        return fromHostText(name) + QStringLiteral(" (%1)").arg(fromHostText(number));
    const std::vector<std::string>& listed = login.DivisionList;
    // The search leaves out entry 0 and compares the third piece, so "x^EAST^500" answers number
    // 500. Without a match the bare number is shown.
    for (std::size_t line = 1; line < listed.size(); ++line)
        if (Piece(listed[line], "^", 3) == number)
            return fromHostText(Piece(listed[line], "^", 2)) +
                   QStringLiteral(" (%1)").arg(fromHostText(number));
    return fromHostText(number);
}

} // namespace

QString signedOnText(const TTorvoUser& user, const TTorvoLogin& login, const std::string& server, int port) {
    QString text = QStringLiteral("%1:%2").arg(fromHostText(server)).arg(port);
    if (!user.Info1.empty())
        text = fromHostText(user.Info1) + QStringLiteral(" on ") + text;
    if (const QString division = divisionText(user, login); !division.isEmpty())
        text += QStringLiteral(", ") + division;
    return text;
}

QString signedOnText(TRPCBroker& broker) {
    return signedOnText(broker.User(), broker.LogIn(), broker.Server(), broker.ListenerPort);
}
