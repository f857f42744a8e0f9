// The main window's import over a slow link: entries imported from the window (offscreen) through
// bench/latency_relay.py, which adds 10 ms each way, into the simulated host, with one session and
// with eight (Action, Sessions), side by side in one run. faster_than_one_session is the
// one-session run's time over this run's. BM_HelpMenuDuringRun is how long the Help menu takes to
// open while a host call of 2 s is under way (median of three openings, in ms).
//   bench_windowrelay [--entries=N] [--sessions=1,8]
#include "../tests/support/LoopbackHost.h"
#include "BenchSeed.h"
#include "BenchFlags.h"
#include "LatencyRelay.h"

#include "BrokerUi.h"
#include "ImportRun.h"
#include "MemoryRegistry.h"
#include "RpcSLogin.h"
#include "Rpcconf1.h"
#include "SessionsMenu.h"
#include "TorvoLogin.h"
#include "UnitFrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

int entryCount = 1000;
std::vector<int> sessionCounts{1, 8};
double oneSessionSeconds = 0;

// The sign-on window as a user who types the bench codes.
class TypedCodes : public BrokerUi {
public:
    bool runSignOnWindow(TRPCBroker& broker) override {
        broker.LogIn().AccessCode = benchseed::kAccessCode;
        broker.LogIn().VerifyCode = benchseed::kVerifyCode;
        return ValidateAccessVerify(broker);
    }
    bool selectDivision(const std::string&, TRPCBroker&) override { return true; }
};

// Presses a button of the modal window with that name once it is up.
void pressWhenUp(const char* window, const char* button) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, window, button] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QLatin1String(window))
            return;
        timer->stop();
        timer->deleteLater();
        if (auto* push = modal->findChild<QPushButton*>(QLatin1String(button)))
            push->click();
    });
    timer->start(5);
}

void waitForRunEnd(const TFrmMain& window) {
    while (window.runUnderWay())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A window signed on through Connect To and the sign-on window, with an import file open.
class SignedOnWindow {
public:
    SignedOnWindow(int port, const QByteArray& file) {
        Registry::install(&registry_);
        BrokerUi::install(&ui_);
        registry_.writeString(RootKey::CurrentUser, kServersRegistryKey, "127.0.0.1," + std::to_string(port),
                              "");
        window_ = std::make_unique<TFrmMain>();
        window_->show();
        pressWhenUp("rpcConfig", "btnOk");
        window_->FormActivate();
        const QString path = dir_.filePath(QStringLiteral("import.csv"));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(file);
        out.close();
        pressWhenUp("FrmOptions", "Button2");
        window_->openFile(path);
    }
    ~SignedOnWindow() {
        window_.reset();
        BrokerUi::install(nullptr);
        Registry::install(nullptr);
    }
    TFrmMain& operator*() { return *window_; }
    bool ready() const { return window_->RPCBroker1.Connected() && window_->state() == MainState::FileOpen; }

private:
    QTemporaryDir dir_;
    MemoryRegistry registry_;
    TypedCodes ui_;
    std::unique_ptr<TFrmMain> window_;
};

void BM_WindowThroughRelay(benchmark::State& state, int sessions) {
    if (!QFile::exists(kPython)) {
        state.SkipWithError("/usr/bin/python3 is needed for the relay");
        return;
    }
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    benchseed::writeSeed(seed, entryCount);
    const QByteArray file = benchseed::importFile(entryCount);
    for (auto _ : state) {
        tarviktest::LoopbackHost host(seed.toStdString()); // a new database each run
        if (!host.listen()) {
            state.SkipWithError("the host cannot listen");
            break;
        }
        host->server().setKeepRawRequests(false);
        RelayProcess relay(host->server().port(), QStringLiteral("10"));
        SignedOnWindow window(relay.port(), file);
        if (!window.ready()) {
            state.SkipWithError("the window did not sign on and open the file");
            break;
        }
        (*window).Sessions1->setSessions(sessions);
        QElapsedTimer timer;
        timer.start();
        (*window).ImporttoTarvik1Click();
        waitForRunEnd(*window);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if ((*window).statusText() != QStringLiteral("%1 Processed %1 Successful 0 Failed").arg(entryCount)) {
            state.SkipWithError(
                ("not every entry was imported: " + (*window).statusText().toStdString()).c_str());
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["ms_per_entry"] = seconds * 1000 / entryCount;
        if (sessions == 1)
            oneSessionSeconds = seconds;
        else if (oneSessionSeconds > 0)
            state.counters["faster_than_one_session"] = oneSessionSeconds / seconds;
    }
    state.counters["entries"] = entryCount;
}

void BM_HelpMenuDuringRun(benchmark::State& state) {
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.json"));
    benchseed::writeSeed(seed, 10);
    tarviktest::LoopbackHost host(seed.toStdString());
    if (!host.listen()) {
        state.SkipWithError("the host cannot listen");
        return;
    }
    tarvikhost::ReplyFault slow;
    slow.kind = tarvikhost::ReplyFault::Kind::Delay;
    slow.delay = std::chrono::milliseconds(2000);
    host->server().setProcedureFault(kWaitListImportProcedure, slow);
    SignedOnWindow window(host->server().port(), benchseed::importFile(10));
    if (!window.ready()) {
        state.SkipWithError("the window did not sign on and open the file");
        return;
    }
    std::vector<double> openings;
    (*window).ImporttoTarvik1Click();
    for (auto _ : state) {
        QElapsedTimer wait; // well inside a call
        wait.start();
        while (wait.elapsed() < 300)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QMenu& help = *(*window).Help1;
        QElapsedTimer timer;
        timer.start();
        help.popup((*window).mapToGlobal(QPoint(0, 0)));
        while (!help.isVisible())
            QApplication::processEvents(QEventLoop::AllEvents, 1);
        QApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        help.hide();
        openings.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    std::sort(openings.begin(), openings.end());
    state.counters["median_ms"] = openings[openings.size() / 2];
    (*window).btnStop->click();
    waitForRunEnd(*window);
}


} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::vector<BenchFlag> flags{
        {"--entries=", "takes a number above 0",
         [](const QString& value) {
             bool ok = false;
             entryCount = value.toInt(&ok);
             return ok && entryCount >= 1;
         }},
        {"--sessions=", "takes numbers above 0, as 1,8",
         [](const QString& value) {
             sessionCounts = countList(value);
             return !sessionCounts.empty();
         }},
    };
    if (!initializeBenchmarks("bench_windowrelay", argc, argv, flags))
        return 1;
    for (const int sessions : sessionCounts)
        benchmark::RegisterBenchmark(("BM_WindowThroughRelay/sessions:" + std::to_string(sessions)).c_str(),
                                     BM_WindowThroughRelay, sessions)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_HelpMenuDuringRun", BM_HelpMenuDuringRun)
        ->UseManualTime()
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
