// Kills tarvik-import with SIGKILL at random moments of a run of 3,000 entries against the
// simulated host on loopback, then lets a last run finish, and compares the saved file with what
// the host stored:
//   false success  a record the file calls "success" that the host does not hold
//   mislabelled    a record the host holds that the file calls anything but "success"
//   lost           a record the file says nothing of after the last run (no verdict at all)
// All three must be 0.
//   soak_kills [--kills=20] [--connections=1] [--entries=3000] [--seed=N]
#include "../tests/support/LoopbackHost.h"
#include "BenchSeed.h"

#include "ImportFile.h"
#include "RecordColumns.h"
#include "TableData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <random>
#include <set>
#include <string>

namespace {

// Gives the fallback back for an argument with another name, so main can pass each argument
// through all four calls and keep what earlier ones set. Text that is no integer gives 0.
int intFlag(const QString& arg, const char* name, int fallback) {
    const QString prefix = QStringLiteral("--%1=").arg(QLatin1String(name));
    return arg.startsWith(prefix) ? arg.mid(prefix.size()).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int kills = 20;
    int connections = 1;
    int entries = 3000;
    unsigned seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        kills = intFlag(arg, "kills", kills);
        connections = intFlag(arg, "connections", connections);
        entries = intFlag(arg, "entries", entries);
        seed = static_cast<unsigned>(intFlag(arg, "seed", static_cast<int>(seed)));
    }
    QTemporaryDir dir;
    const QString seedPath = dir.filePath(QStringLiteral("seed.json"));
    benchseed::writeSeed(seedPath, entries);
    // This one host outlives every killed run and the last one, so its store gathers what all of
    // them sent.
    tarviktest::LoopbackHost host(seedPath.toStdString());
    host->server().setKeepRawRequests(false);
    if (!host.listen()) {
        std::fprintf(stderr, "soak_kills: the host cannot listen\n");
        return 2;
    }
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    {
        // The block closes the file, and so flushes it, before a child process reads it.
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(benchseed::importFile(entries)) < 0)
            return 2;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVIK_ACCESS_CODE"), QLatin1String(benchseed::kAccessCode));
    env.insert(QStringLiteral("TARVIK_VERIFY_CODE"), QLatin1String(benchseed::kVerifyCode));
    // The three XDG folders keep the user's own settings and state out of the test. They stay the
    // same for every run, so a run finds what a killed one left there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), dir.filePath(QStringLiteral("machine")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    // The calibration replaces the port at index 3 and the path at the end by position, so keep
    // both in place.
    QStringList arguments = {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                             QString::number(host->server().port()), QStringLiteral("--connections"),
                             QString::number(connections), path};

    const auto startRun = [&](QProcess& process, const QStringList& args) {
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(QStringLiteral(TARVIK_IMPORT_PROGRAM), args);
        return process.waitForStarted();
    };
    // How long a whole run takes, against a host of its own, so that the kills spread over one.
    int wholeMs = 0;
    {
        // Records sent here must not reach the store that is compared later. The run gets a copy
        // of the import file for the same reason: the real one must start without verdicts.
        tarviktest::LoopbackHost calibration(seedPath.toStdString());
        if (!calibration.listen())
            return 2;
        const QString copy = dir.filePath(QStringLiteral("calibration.csv"));
        QFile::copy(path, copy);
        QStringList args = arguments;
        args[3] = QString::number(calibration->server().port());
        args.back() = copy;
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        if (!startRun(process, args) || !process.waitForFinished(-1))
            return 2;
        wholeMs = static_cast<int>(timer.elapsed());
    }
    std::mt19937 random(seed);
    int killed = 0;
    bool finished = false;
    while (killed < kills && !finished) {
        QProcess process;
        if (!startRun(process, arguments))
            return 2;
        // The average wait is about wholeMs / kills, so the kills together span about one run.
        // With 4000 ms and 20 kills the range is 10 to 400 ms, on average 205, or about 4100 ms in
        // all. The floor of 30 keeps the upper bound above 10 when a run is very short.
        const int at = std::uniform_int_distribution<int>(10, std::max(30, 2 * wholeMs / kills))(random);
        QElapsedTimer timer;
        timer.start();
        // No event loop runs here, so the short waits are what lets QProcess notice that the child
        // has ended.
        while (timer.elapsed() < at && process.state() == QProcess::Running)
            process.waitForFinished(1);
        // After the child has ended processId() is 0, and kill(0, SIGKILL) would hit this
        // program's own process group.
        if (process.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            ++killed;
        }
        // Waits until the child is gone, so that two runs never work on the same file and the exit
        // status is known.
        process.waitForFinished(-1);
        // A SIGKILL shows as CrashExit and the loop goes on; an exit of the program's own,
        // whatever its code, ends it.
        finished = process.exitStatus() == QProcess::NormalExit;
    }
    if (finished)
        std::fprintf(stderr, "soak_kills: the run finished after %d kills\n", killed);
    // Runs even if the loop ended with a finished run. Its exit code is printed but does not
    // decide the result.
    QProcess last;
    if (!startRun(last, arguments))
        return 2;
    last.waitForFinished(-1);

    QFile saved(path);
    if (!saved.open(QIODevice::ReadOnly))
        return 2;
    const TableData data = readImportFile(saved.readAll());
    // A set, so a record stored twice counts once, in the printed total too.
    std::set<std::string> stored;
    for (const tarvikhost::WaitListEntry& entry : host->store().waitListEntries())
        stored.insert(entry.pieces.empty() ? std::string() : entry.pieces[0]);
    int falseSuccess = 0;
    int mislabelled = 0;
    int lost = 0;
    for (int row = 0; row < data.rowCount; ++row) {
        const std::string patient = data.cell(row, PatientColumn).toByteArray().toStdString();
        const QByteArrayView status = data.cell(row, ImportStatusColumn);
        const bool held = stored.count(patient) > 0;
        // The order decides the count: a held record with an empty status is mislabelled, not
        // lost. A record not held that has some other status, such as an error, is consistent and
        // counts nowhere.
        if (status == QByteArrayView("success") && !held)
            ++falseSuccess;
        else if (held && status != QByteArrayView("success"))
            ++mislabelled;
        else if (status.isEmpty())
            ++lost;
    }
    std::printf("connections %d, entries %d, kills %d (a whole run %d ms), seed %u, last run exit %d: false success %d, mislabelled %d, "
                "lost %d; host holds %zu\n",
                connections, entries, killed, wholeMs, seed, last.exitCode(), falseSuccess, mislabelled, lost, stored.size());
    // 1 means the file and the host disagree; 2, returned earlier, means the test could not be
    // carried out.
    return falseSuccess + mislabelled + lost == 0 ? 0 : 1;
}
