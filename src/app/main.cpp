// tarvik: the import tool. Settings in the platform's stores (on Linux they follow
// XDG_CONFIG_DIRS for the machine root and XDG_CONFIG_HOME for the user root).
#include "AccessibleNames.h"
#include "CoreDumps.h"
#include "GuiPlatform.h"
#include "SettingsRegistry.h"
#include "SignonUi.h"
#include "SingleSignOnScope.h"
#include "UnitFrmMain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QIcon>

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik - Import Tool"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIK_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarvik.svg")));

    QCommandLineParser commandLine;
    commandLine.setApplicationDescription(QStringLiteral("Imports wait-list entries into the host."));
    commandLine.addHelpOption();
    commandLine.addVersionOption();
    commandLine.addPositionalArgument(QStringLiteral("FILE"),
                                      QStringLiteral("An import file to open once you have signed on."),
                                      QStringLiteral("[FILE]"));
    commandLine.process(app);
    if (commandLine.positionalArguments().size() > 1)
        commandLine.showHelp(2);

    GuiPlatformScope platform;
    AccessibleNamesScope accessibleNames;
    SettingsRegistry registry;
    Registry::install(&registry);
    // The broker's windows: sign-on, verify-code change and division choice; single sign-on.
    SignonUiScope signonWindows;
    SingleSignOnScope singleSignOn;

    int result = 0;
    {
        TFrmMain frmMain;
        QObject::connect(&frmMain, &TFrmMain::terminateRequested, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        if (!commandLine.positionalArguments().isEmpty())
            frmMain.openAfterSignOn(QFileInfo(commandLine.positionalArguments().front()).absoluteFilePath());
        frmMain.show();
        frmMain.activateWindow(); // the first activation connects, also where no window manager gives one
        result = QApplication::exec();
    }
    Registry::install(nullptr);
    return result;
}
