// tarvik: the import tool. Settings in the platform's stores (on Linux they follow
// XDG_CONFIG_DIRS for the machine root and XDG_CONFIG_HOME for the user root).
#include "AccessibleNames.h"
#include "CoreDumps.h"
#include "GuiPlatform.h"
#include "SettingsRegistry.h"
#include "SignonUi.h"
#include "SingleSignOnScope.h"
#include "UnitFrmMain.h"

#include "CommandLine.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kUsage[] = QT_TRANSLATE_NOOP("Usage",
    "Usage: tarvik [OPTIONS] [FILE]\n"
    "Imports wait-list entries into the host: FILE, an import file, is opened once you have signed\n"
    "on. Qt's own options (-platform NAME, -style NAME, -reverse, ...) are taken as well.\n"
    "\n"
    "Options:\n");

const char kTail[] = QT_TRANSLATE_NOOP("Usage", "\n"
                     "Exit status: 0 the tool was closed; 2 usage error.\n");

// Qt's own options, which QApplication takes out of argv: those with a value, then the flags.
constexpr const char* kQtValueOptions[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "title",         "name"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool isQtOption(const char* arg, const char* const* names, std::size_t count) {
    const char* name = arg[0] == '-' ? arg + (arg[1] == '-' ? 2 : 1) : nullptr;
    for (std::size_t i = 0; name && i < count; ++i)
        if (std::strcmp(name, names[i]) == 0 ||
            (std::strncmp(name, names[i], std::strlen(names[i])) == 0 && name[std::strlen(names[i])] == '='))
            return true;
    return false;
}

// argv without Qt's own options (and their values), for our parser: QApplication takes those
// later, and a display is needed only then.
std::vector<const char*> withoutQtOptions(int argc, char* argv[]) {
    std::vector<const char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            rest.insert(rest.end(), argv + i, argv + argc);
            break;
        }
        if (isQtOption(argv[i], kQtFlags, std::size(kQtFlags)))
            continue;
        if (isQtOption(argv[i], kQtValueOptions, std::size(kQtValueOptions))) {
            if (!std::strchr(argv[i], '='))
                ++i;
            continue;
        }
        rest.push_back(argv[i]);
    }
    return rest;
}

} // namespace

int main(int argc, char* argv[]) {
    keepSecretsOutOfCoreDumps(); // before any code or key is read
    // Help, version and usage errors are answered before a display is needed (over ssh, say).
    StandardRequests requests;
    CommandLine commandLine("tarvik", standardOptionRows(requests));
    const std::vector<const char*> arguments = withoutQtOptions(argc, argv);
    if (!commandLine.parse(static_cast<int>(arguments.size()), arguments.data()))
        return commandLine.reportUsageError();
    if (requests.help) {
        std::printf("%s%s%s", ourtext::translate("Usage", kUsage).c_str(), commandLine.optionsHelp().c_str(),
                    ourtext::translate("Usage", kTail).c_str());
        return 0;
    }
    if (requests.version) {
        std::puts("tarvik " TARVIK_VERSION);
        return 0;
    }
    if (commandLine.operands().size() > 1)
        return commandLine.reportUsageError("more than one FILE given");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvik - Import Tool"));
    QApplication::setApplicationVersion(QStringLiteral(TARVIK_VERSION));
    // The desktop entry's id: the desktop shell finds the entry, its icon and name, by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.tarvik"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/tarvik.svg")));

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
        if (!commandLine.operands().empty())
            frmMain.openAfterSignOn(
                QFileInfo(QString::fromLocal8Bit(commandLine.operands().front().c_str())).absoluteFilePath());
        frmMain.show();
        frmMain.activateWindow(); // the first activation connects, also where no window manager gives one
        result = QApplication::exec();
    }
    Registry::install(nullptr);
    return result;
}
