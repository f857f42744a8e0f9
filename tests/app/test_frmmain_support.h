#pragma once
// The main window against the simulated host in-process: settings in memory with the host as
// the user's only server, message boxes and help jumps recorded, and the sign-on window
// replaced by a silent sign-on through the broker's seam.
#include "../servers/test_modal_support.h"
#include "../support/LoopbackHost.h"
#include "../support/RecordingDialogs.h"
#include "../support/RecordingHelp.h"

#include "BrokerUi.h"
#include "Dialogs.h"
#include "FileDialogs.h"
#include "Help.h"
#include "MemoryRegistry.h"
#include "RpcSLogin.h"
#include "Rpcconf1.h"
#include "SimulatedHost.h"
#include "Trpcb.h"
#include "UnitFrmMain.h"

#include <QAction>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace apptest {

using modaltest::child;
using modaltest::onModal;
using tarviktest::RecordingDialogs;

inline const std::string kAccess = "ONE12345";
inline const std::string kVerify = "ONEVERIFY1";

// Answers the open and save dialogs with the scripted paths in turn (then cancels) and records
// where each dialog started.
class ScriptedFileDialogs : public FileDialogs {
public:
    QString openFileName(QWidget*, const QString& startPath) override { return next(opens, startPath); }
    QString saveFileName(QWidget*, const QString& startPath) override { return next(saves, startPath); }

    std::deque<QString> opens;
    std::deque<QString> saves;
    std::vector<QString> startPaths;

private:
    QString next(std::deque<QString>& answers, const QString& startPath) {
        startPaths.push_back(startPath);
        if (answers.empty())
            return {};
        const QString path = answers.front();
        answers.pop_front();
        return path;
    }
};

// Signs on with the codes it holds, as the sign-on window would after the user typed them.
class SilentWindowUi : public BrokerUi {
public:
    bool runSignOnWindow(TRPCBroker& broker) override {
        ++windows;
        broker.LogIn().AccessCode = access;
        broker.LogIn().VerifyCode = verify;
        return ValidateAccessVerify(broker);
    }
    bool selectDivision(const std::string&, TRPCBroker&) override { return true; }

    std::string access = kAccess;
    std::string verify = kVerify;
    int windows = 0;
};

class FrmMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        loopback = std::make_unique<tarviktest::LoopbackHost>(seedFile(), &log);
        host = &**loopback;
        ASSERT_TRUE(loopback->listen()) << host->server().errorString();
        Registry::install(&registry);
        Dialogs::install(&dialogs);
        Help::install(&help);
        BrokerUi::install(&ui);
        FileDialogs::install(&fileDialogs);
        useServer("127.0.0.1," + std::to_string(host->server().port()));
    }
    void TearDown() override {
        window.reset();
        FileDialogs::install(nullptr);
        BrokerUi::install(nullptr);
        Help::install(nullptr);
        Dialogs::install(nullptr);
        Registry::install(nullptr);
    }

    virtual std::string seedFile() const { return TARVIK_TEST_DATA "/host-seed.json"; }

    void useServer(const std::string& entry) {
        for (const std::string& name : registry.valueNames(RootKey::CurrentUser, kServersRegistryKey))
            registry.deleteValue(RootKey::CurrentUser, kServersRegistryKey, name);
        registry.writeString(RootKey::CurrentUser, kServersRegistryKey, entry, "");
    }

    TFrmMain& frm() {
        if (!window)
            window = std::make_unique<TFrmMain>();
        return *window;
    }

    // One activation with a press in "Connect To" when it comes up.
    void activate(const char* connectToButton = "btnOk") {
        onModal("rpcConfig", [=](QWidget& dialog) { child<QPushButton>(dialog, connectToButton).click(); });
        frm().FormActivate();
    }
    void activateConnected() {
        activate();
        ASSERT_TRUE(frm().RPCBroker1.Connected()) << frm().RPCBroker1.LastError;
        ASSERT_FALSE(frm().Terminated());
    }

    // Opens a copy of the demo's sample file through Open, skipping the options dialog, so that
    // what a run leaves beside the file (its journal) stays in the test's folder. Returns the copy.
    QString openSampleCopy() {
        onModal("FrmOptions", [](QWidget& options) { child<QPushButton>(options, "Button2").click(); });
        const QString copy = dir.filePath(QStringLiteral("sample-import.csv"));
        EXPECT_TRUE(QFile::copy(QStringLiteral(TARVIK_SOURCE_DIR "/host/data/sample-import.csv"), copy));
        fileDialogs.opens.push_back(copy);
        frm().Open1Click();
        return copy;
    }

    // Occurrences of an accepted call in the host's request log.
    int accepted(const std::string& procedure) const {
        const std::string text = log.str();
        const std::string needle = "\"" + procedure + "\" params";
        int count = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
            if (text.compare(text.find("-> ", at) + 3, 8, "accepted") == 0)
                ++count;
        return count;
    }

    // Until the host has had the goodbye (events keep running while waiting).
    bool waitForGoodbye() const {
        QElapsedTimer timer;
        timer.start();
        while (host->server().goodbyesReceived() == 0 && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return host->server().goodbyesReceived() == 1;
    }

    // What a print command put into a PDF through the kept printer and an accepted print dialog:
    // its text (pdftotext sets its own blanks between the words) and its document information.
    std::pair<QString, QString> printedPdf(QAction& command) {
        const QString pdf = dir.filePath("printed.pdf");
        QFile::remove(pdf);
        frm().printer().setOutputFormat(QPrinter::PdfFormat);
        frm().printer().setOutputFileName(pdf);
        onModal("PrintDialog1", [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
        command.trigger();
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        text.waitForFinished();
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished();
        return {QString::fromUtf8(text.readAllStandardOutput()),
                QString::fromUtf8(info.readAllStandardOutput())};
    }

    QTemporaryDir dir;
    std::ostringstream log;
    std::unique_ptr<tarviktest::LoopbackHost> loopback;
    tarvikhost::SimulatedHost* host = nullptr; // loopback's host
    MemoryRegistry registry;
    RecordingDialogs dialogs;
    testsupport::RecordingHelp help;
    SilentWindowUi ui;
    ScriptedFileDialogs fileDialogs;
    std::unique_ptr<TFrmMain> window;
};

// The demo data's host, its clerk signed on and the window shown.
class FrmMainDemoTest : public FrmMainTest {
protected:
    std::string seedFile() const override { return TARVIK_SOURCE_DIR "/host/data/demo-seed.json"; }

    void SetUp() override {
        ui.access = "DEMO1234";
        ui.verify = "DEMO1234!";
        FrmMainTest::SetUp();
        activateConnected();
        frm().show();
    }
};

} // namespace apptest
