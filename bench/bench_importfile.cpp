// The import file at scale: reading and writing a generated 100 MB file, side by side with a plain
// line count of the same bytes (memchr) and with Python's csv module; tarvik-import --show on it
// against pandas reading it, as whole processes; the memory the table takes;
// sorting 100,000 records by a text, a number and a date column against std::stable_sort of the
// same cell texts.
#include "GeneratedImportFile.h"
#include "ProcessTime.h"
#include "../tests/support/ProcessUse.h"

#include "ImportFile.h"
#include "RecordTable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SortRows = 100000;

using benchfiles::Random;

// Holds the same generated content twice, in memory for the benchmarks that work on bytes and on
// disk for those that take a path. The member order matters: path is built from dir, and both must
// exist before the constructor body writes bytes to the file.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath("import.csv");
    QByteArray bytes = benchfiles::generatedFile(benchfiles::LargeFileSize);
    Fixture() {
        QFile file(path);
        // A short write counts as a failure too, since a truncated file would make the figures per
        // byte wrong. The QFile closes when the constructor ends, so the content is flushed before
        // a benchmark opens the path.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    }
};

// Built at the first call, so a run filtered to the sorting benchmarks never generates the large
// file. Benchmarks on the regular timer call it before their loop to keep that work out of the
// measured time.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Takes the bytes of one iteration and multiplies by the iteration count, so it belongs after the
// loop, when that count is final.
void setBytesCounter(benchmark::State& state, qsizetype bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

// Peak memory while the file is read into a table and held there, over the file's size.
void BM_TablePeakMemory(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        // The fixture already exists here, so its bytes are part of the baseline. The peak is
        // restarted before the baseline is read, and the table is made after both, so the
        // difference is what opening the file adds.
        processuse::restartPeak();
        const long before = processuse::statusKb("VmRSS:");
        RecordTable table;
        if (!openImportFile(f.path, table))
            state.SkipWithError("cannot open");
        // Read while the table is still alive. Being a high-water mark, it also includes buffers
        // that were freed again during the open.
        const long peak = processuse::statusKb("VmHWM:");
        state.counters["rows"] = table.rowCount();
        state.counters["peak_MB"] = double(peak - before) / 1024;
        // The difference is in kB, hence the 1024: a growth of 204800 kB for a file of 104857600
        // bytes gives 2.0.
        state.counters["peak_per_file_byte"] = double(peak - before) * 1024 / double(f.bytes.size());
    }
}
// One iteration only, because a second could reuse memory freed by the first and show too small a
// growth.
BENCHMARK(BM_TablePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LineCountMemchr(benchmark::State& state) {
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : state) {
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        qsizetype lines = 0;
        // Each generated line ends in a line feed, so after the last one p equals end, the length
        // is 0 and memchr returns null, which ends the loop.
        while (const void* feed = std::memchr(p, '\n', end - p)) {
            ++lines;
            p = static_cast<const char*>(feed) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    setBytesCounter(state, bytes.size());
}
BENCHMARK(BM_LineCountMemchr)->Unit(benchmark::kMillisecond);

void BM_ReadBytes(benchmark::State& state) {
    const QByteArray& bytes = fixture().bytes;
    for (auto _ : state) {
        state.PauseTiming();
        // This constructor copies the bytes. Copying the QByteArray itself would only share the
        // fixture's buffer, and a write by the reader would then pay for the detaching copy inside
        // the timed part.
        QByteArray copy(bytes.constData(), bytes.size()); // the reader works in the bytes it owns
        state.ResumeTiming();
        TableData data = readImportFile(std::move(copy));
        benchmark::DoNotOptimize(data.rowCount);
        state.PauseTiming();
        // Releases the parsed data while the clock is stopped, so that only reading is measured.
        data = TableData{};
        state.ResumeTiming();
    }
    setBytesCounter(state, bytes.size());
}
BENCHMARK(BM_ReadBytes)->Unit(benchmark::kMillisecond);

void BM_OpenFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        RecordTable table;
        openImportFile(f.path, table);
        benchmark::DoNotOptimize(table.rowCount());
        state.PauseTiming();
        table.clear();
        state.ResumeTiming();
    }
    setBytesCounter(state, f.bytes.size());
}
BENCHMARK(BM_OpenFile)->Unit(benchmark::kMillisecond);

// The records are parsed once, before the loop. The throughput is counted over the size of the
// source file, not of the output, which keeps it comparable with the reading benchmarks.
void BM_WriteBytes(benchmark::State& state) {
    const TableData data = readImportFile(fixture().bytes);
    for (auto _ : state) {
        QByteArray out = writeImportFile(data);
        benchmark::DoNotOptimize(out.size());
        state.PauseTiming();
        out = QByteArray();
        state.ResumeTiming();
    }
    setBytesCounter(state, fixture().bytes.size());
}
BENCHMARK(BM_WriteBytes)->Unit(benchmark::kMillisecond);

void BM_SaveFile(benchmark::State& state) {
    Fixture& f = fixture();
    RecordTable table;
    openImportFile(f.path, table);
    // A separate target keeps the fixture's file unchanged for the benchmarks that read it later.
    // From the second iteration on, the save replaces an existing file.
    const QString target = f.dir.filePath("saved.csv");
    for (auto _ : state)
        if (!saveImportFile(table, target))
            state.SkipWithError("cannot save");
    setBytesCounter(state, f.bytes.size());
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMillisecond);

// Python's csv module reading the same file, and writing the rows it read; timed inside Python.
void pythonCsv(benchmark::State& state, const char* which) {
    const QString python = QStandardPaths::findExecutable("python3");
    if (python.isEmpty()) {
        state.SkipWithError("python3 not installed");
        return;
    }
    // The file is read in both modes because the writer needs the rows; list() forces the lazy
    // reader to the end. Writing goes to a StringIO, so no disk time is in it, and only the
    // requested time is printed, in seconds.
    const char* script = "import csv,io,sys,time\n"
                         "t=time.perf_counter()\n"
                         "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='cp1252')))\n"
                         "r=time.perf_counter()-t\n"
                         "out=io.StringIO(newline='')\n"
                         "t=time.perf_counter()\n"
                         "csv.writer(out).writerows(rows)\n"
                         "w=time.perf_counter()-t\n"
                         "print(r if sys.argv[2]=='read' else w)\n";
    for (auto _ : state) {
        QProcess process;
        process.start(python, {"-c", script, fixture().path, which});
        // No time limit: the default of 30 seconds could cut off a slow interpreter.
        process.waitForFinished(-1);
        state.SetIterationTime(process.readAllStandardOutput().trimmed().toDouble());
    }
    setBytesCounter(state, fixture().bytes.size());
}
void BM_PythonCsvRead(benchmark::State& state) {
    pythonCsv(state, "read");
}
void BM_PythonCsvWrite(benchmark::State& state) {
    pythonCsv(state, "write");
}
BENCHMARK(BM_PythonCsvRead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonCsvWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Whole processes on the same file: tarvik-import --show (read, then one JSON array a line to
// /dev/null) against pandas reading it into a data frame, interpreter start and import included.
void runProcess(benchmark::State& state, const QString& program, const QStringList& arguments) {
    for (auto _ : state) {
        const double seconds = processSeconds(program, arguments);
        if (seconds < 0) {
            state.SkipWithError("the process failed");
            // SkipWithError only marks the run as failed and does not leave the loop by itself.
            break;
        }
        state.SetIterationTime(seconds);
    }
    setBytesCounter(state, fixture().bytes.size());
}

void BM_ShowProcess(benchmark::State& state) {
    runProcess(state, QStringLiteral(TARVIK_IMPORT_PROGRAM), {QStringLiteral("--show"), fixture().path});
}
BENCHMARK(BM_ShowProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Debian's python3-pandas is for the system's interpreter.
void BM_PandasReadCsvProcess(benchmark::State& state) {
    const QString python = QStringLiteral("/usr/bin/python3");
    // An untimed trial import, so that a missing pandas is reported as such and not as a failed
    // read.
    if (processSeconds(python, {QStringLiteral("-c"), QStringLiteral("import pandas")}) < 0) {
        state.SkipWithError("pandas is not installed for /usr/bin/python3 (Debian: python3-pandas)");
        return;
    }
    runProcess(state, python,
               {QStringLiteral("-c"),
                QStringLiteral("import pandas,sys; pandas.read_csv(sys.argv[1], header=None)"),
                fixture().path});
}
BENCHMARK(BM_PandasReadCsvProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// 100,000 records: column 0 a name (text), 2 an id (number), 3 a date.
const QByteArray& sortFile() {
    // The name is not quoted, so its comma splits it: PATIENT52,FIRST,7,3/14/2011,x,y has the id
    // in column 2 and the date in column 3. The default seed gives both sorting benchmarks the
    // same rows.
    static const QByteArray bytes = [] {
        Random random;
        QByteArray file;
        for (int row = 0; row < SortRows; ++row)
            file += "PATIENT" + QByteArray::number(random.next(1000000)) + ",FIRST," +
                    QByteArray::number(random.next(1000000)) + ',' + QByteArray::number(random.next(12) + 1) +
                    '/' + QByteArray::number(random.next(28) + 1) + '/' +
                    QByteArray::number(2000 + random.next(30)) + ",x,y\r\n";
        return file;
    }();
    return bytes;
}

void BM_SortTable(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const TableData data = readImportFile(sortFile());
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh table for each iteration, since sorting rows already in order would measure
        // something else.
        RecordTable table;
        table.load(data);
        state.ResumeTiming();
        table.sortBy(column, Qt::AscendingOrder);
    }
}
BENCHMARK(BM_SortTable)->Arg(0)->Arg(2)->Arg(3)->ArgName("column")->Unit(benchmark::kMillisecond);

// The baseline compares characters, not values: "10" sorts before "9", and "10/1/2005" before
// "9/1/2001". It moves bare strings, without the rows they belong to.
void BM_StableSortOfCellTexts(benchmark::State& state) {
    const int column = static_cast<int>(state.range(0));
    const TableData data = readImportFile(sortFile());
    std::vector<std::string> texts;
    for (int row = 0; row < data.rowCount; ++row)
        texts.push_back(data.cell(row, column).toByteArray().toStdString());
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the unsorted order for each iteration, with the copying left out of the time.
        std::vector<std::string> copy = texts;
        state.ResumeTiming();
        std::stable_sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_StableSortOfCellTexts)->Arg(0)->Arg(2)->Arg(3)->ArgName("column")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
