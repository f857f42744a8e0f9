// Opening a workbook of 100,000 records as whole processes, side by side in one run:
// tarvik-import --show (read the sheet, then one JSON array a line to /dev/null) against openpyxl's
// read-only mode iterating every row's values, and LibreOffice's conversion to CSV where it is
// installed; interpreter and program start included. The workbook is written by openpyxl's
// write-only mode (Debian python3-openpyxl) before the first benchmark, with the sample's columns:
// text and number cells, a date cell, shared strings. The ratio counter of each is its time over
// tarvik-import's, measured in this run.
#include "ProcessTime.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int Records = 100000;

const char* const kWriteScript =
    "import datetime,sys,openpyxl\n"
    "wb=openpyxl.Workbook(write_only=True)\n"
    "ws=wb.create_sheet('Wait list')\n"
    "ws.append(['PATIENT','INSTITUTION','TYPE','TYPE MODIFIER','DESIRED DATE',"
    "'IMPORT STATUS'])\n"
    "teams=['RED TEAM','BLUE TEAM','SKIN CARE CLINIC','CARDIOLOGY']\n"
    "for i in range(int(sys.argv[2])):\n"
    "    ws.append(['PATIENT,NUMBER %d'%i if i%3 else 100000+i,'TARVIK MAIN',1+i%4,"
    "teams[i%4],datetime.date(2027,1,1)+datetime.timedelta(days=i%300),None])\n"
    "wb.save(sys.argv[1])\n";

const char* const kReadScript = "import sys,openpyxl\n"
                                "wb=openpyxl.load_workbook(sys.argv[1],read_only=True)\n"
                                "n=0\n"
                                "for row in wb.worksheets[0].iter_rows(values_only=True):\n"
                                "    n+=len(row)\n"
                                "print(n)\n";

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("wait-list.xlsx"));
    QString python = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    bool ready = false;
    double tarvikSeconds = 0;
    Fixture() {
        if (python.isEmpty())
            return;
        QProcess write;
        write.start(python,
                    {QStringLiteral("-c"), QLatin1String(kWriteScript), path, QString::number(Records)});
        ready = write.waitForFinished(-1) && write.exitCode() == 0 && QFile::exists(path);
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments, bool isTarvik,
                const QString& folder = {}) {
    Fixture& f = fixture();
    if (!f.ready) {
        state.SkipWithError("python3-openpyxl is not installed: no workbook to open");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const double seconds = processSeconds(program, arguments, folder);
        if (seconds < 0) {
            state.SkipWithError("the process failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    const double mean = total / double(state.iterations());
    if (isTarvik)
        f.tarvikSeconds = mean;
    else if (f.tarvikSeconds > 0)
        state.counters["over_tarvik"] = mean / f.tarvikSeconds;
    state.counters["records"] = Records;
}

void BM_TarvikImportShowWorkbook(benchmark::State& state) {
    runProcess(state, QStringLiteral(TARVIK_IMPORT_PROGRAM), {QStringLiteral("--show"), fixture().path},
               true);
}
BENCHMARK(BM_TarvikImportShowWorkbook)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_OpenpyxlReadOnly(benchmark::State& state) {
    runProcess(state, fixture().python, {QStringLiteral("-c"), QLatin1String(kReadScript), fixture().path},
               false);
}
BENCHMARK(BM_OpenpyxlReadOnly)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LibreOfficeToCsv(benchmark::State& state) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    const QString out = fixture().dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(out);
    runProcess(state, office,
               {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                QStringLiteral("--outdir"), out, fixture().path},
               false, out);
}
BENCHMARK(BM_LibreOfficeToCsv)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
