#include "SignOnField.h"

#include "ImportRecord.h"
#include "MFunStr.h"
#include "Trpcb.h"

#include <QStringList>

namespace {

QString divisionText(const TTorvoUser& user, const TTorvoLogin& login) {
    const std::string& number = user.Division;
    if (number.empty())
        return {};
    const std::vector<std::string>& listed = login.DivisionList;
    for (std::size_t line = 1; line < listed.size(); ++line)
        if (Piece(listed[line], "^", 3) == number)
            return fromHostText(Piece(listed[line], "^", 2)) + QStringLiteral(" (%1)").arg(fromHostText(number));
    return fromHostText(number);
}

} // namespace

QString signedOnText(const TTorvoUser& user, const TTorvoLogin& login, const std::string& server, int port) {
    QStringList parts;
    if (!user.Info1.empty())
        parts << QStringLiteral("User: ") + fromHostText(user.Info1);
    parts << QStringLiteral("Server: %1:%2").arg(fromHostText(server)).arg(port);
    if (const QString division = divisionText(user, login); !division.isEmpty())
        parts << QStringLiteral("Division: ") + division;
    return parts.join(QStringLiteral("   "));
}

QString signedOnText(TRPCBroker& broker) {
    return signedOnText(broker.User(), broker.LogIn(), broker.Server(), broker.ListenerPort);
}
