/*
 * Swaps in the single sign-on handlers when the object is made and takes them out when it goes,
 * putting back the introductory text hook it found.
 */
#include "SingleSignOnScope.h"

#include "KQMRich20.h"
#include "Loginfrm.h"
#include "frmSignonMessage.h"

namespace {

// The sign-on message window, owned by the application, with the host's introductory text.
void showInSignonMessageWindow(const std::vector<std::string>& lines) {
    TfrmSignonMsg message;
    message.mmoMsg->setLines(lines);
    message.exec();
}

} // namespace

SingleSignOnScope::SingleSignOnScope() : previousIntroText_(singleSignOnHooks().showIntroText) {
    singleSignOnHooks().showIntroText = showInSignonMessageWindow;
    InstallRunSingleSignOn([] {
        // The session is built inside the handler, so broker, errors and token are fetched at each
        // run, not at installation.
        SingleSignOnSession session{SigningBroker(), EssoErrors(), MappingToken()};
        return RunSingleSignOn(session);
    });
    InstallMappingStep(MapAccount);
}

SingleSignOnScope::~SingleSignOnScope() {
    InstallRunSingleSignOn({});
    InstallMappingStep({});
    singleSignOnHooks().showIntroText = previousIntroText_;
}
