// The grid's heading sort at scale. A click on a column heading of the main window (offscreen),
// timed until the grid has laid out and painted the new order, side by side with RecordTable's own
// sort of the same rows in the same order; 100,000 records and a 100 MB file (about 1.37 million).
// BM_WindowMemory opens the 100 MB file in the window and sorts it: the memory the window takes
// for it, after the open and at its peak, as a multiple of the file's size, and the heap the sort
// left behind. Run it in a process of its own (--benchmark_filter=Memory): memory that earlier
// benchmarks freed would otherwise serve it unseen.
#include "../tests/support/LoopbackHost.h"
#include "GeneratedImportFile.h"
#include "../tests/support/ProcessUse.h"

#include "ImportFile.h"
#include "MemoryRegistry.h"
#include "RecordColumns.h"
#include "RecordTable.h"
#include "RecordsGrid.h"
#include "Registry.h"
#include "UnitFrmMain.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>

namespace {

const char* const kSeed = TARVIK_SOURCE_DIR "/tests/data/host-seed.json";
constexpr int LargeFile = -1; // the rows argument that stands for the 100 MB file

const QByteArray& fileBytes(int rows) {
    static std::map<int, QByteArray> files;
    QByteArray& bytes = files[rows];
    if (bytes.isEmpty())
        bytes = rows == LargeFile ? benchfiles::generatedFile(benchfiles::LargeFileSize)
                                  : benchfiles::generatedRecords(rows);
    return bytes;
}

// The main window, signed on to a loopback host (so that its activation asks for no server),
// shown offscreen.
class Window {
public:
    Window() {
        Registry::install(&registry_);
        if (!host_.listen())
            throw std::runtime_error(host_->server().errorString());
        tarviktest::aimAtLoopback(frame.RPCBroker1, host_->server().port(), "ONE12345", "ONEVERIFY1");
        frame.RPCBroker1.setConnected(true);
        if (!frame.RPCBroker1.Connected())
            throw std::runtime_error("sign-on failed: " + frame.RPCBroker1.LastError);
        frame.resize(1000, 700);
        frame.show();
        QApplication::processEvents();
    }
    ~Window() { Registry::install(nullptr); }

    // Shows a file in file order with the sort settings the window starts with.
    void show(TableData data) {
        RecordTable& records = frame.records();
        records.clear();
        records.sortBy(ImportStatusColumn, Qt::AscendingOrder);
        records.load(std::move(data));
        frame.applyState(MainState::FileOpen);
        QApplication::processEvents();
    }

    // A click on a column heading, and the events that lay out and paint what it changed.
    void clickHeading(int column) {
        QHeaderView* headings = frame.AdvStringGrid1->horizontalHeader();
        QWidget* target = headings->viewport();
        const QPointF at(headings->sectionViewportPosition(column) + 5, headings->height() / 2);
        const QPointF global = target->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }

    TFrmMain frame;

private:
    MemoryRegistry registry_;
    tarviktest::LoopbackHost host_{kSeed};
};

// Made at first use, destroyed before the application object.
std::unique_ptr<Window> theWindow;

Window& window() {
    if (!theWindow)
        theWindow = std::make_unique<Window>();
    return *theWindow;
}

void setRowsCounter(benchmark::State& state, int rows) {
    state.counters["rows"] = rows;
}

void BM_TableSort(benchmark::State& state) {
    const int column = static_cast<int>(state.range(1));
    const TableData data = readImportFile(fileBytes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        RecordTable table;
        table.load(data);
        state.ResumeTiming();
        table.sortBy(column, Qt::AscendingOrder);
    }
    setRowsCounter(state, data.rowCount);
}

void BM_HeadingSortInWindow(benchmark::State& state) {
    Window& w = window();
    const int column = static_cast<int>(state.range(1));
    const TableData data = readImportFile(fileBytes(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        state.PauseTiming();
        w.show(data);
        state.ResumeTiming();
        w.clickHeading(column);
        if (w.frame.records().sortColumn() != column)
            state.SkipWithError("the click did not sort");
    }
    setRowsCounter(state, data.rowCount);
}

// Column 0 holds names (texts), column 4 dates.
void sortArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"rows", "column"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (const int column : {PatientColumn, DesiredDateColumn}) {
        bench->Args({100000, column});
        bench->Args({LargeFile, column});
    }
}
BENCHMARK(BM_TableSort)->Apply(sortArguments);
BENCHMARK(BM_HeadingSortInWindow)->Apply(sortArguments);

// Resident memory the window adds with the 100 MB file open, and at its peak through a heading
// sort, over the file's size.
void BM_WindowMemory(benchmark::State& state) {
    Window& w = window();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    {
        const QByteArray& bytes = fileBytes(LargeFile);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write the large file");
    }
    const double fileKb = double(QFile(path).size()) / 1024;
    for (auto _ : state) {
        w.frame.records().clear();
        w.frame.records().sortBy(ImportStatusColumn, Qt::AscendingOrder);
        QApplication::processEvents();
        processuse::restartPeak();
        const long before = processuse::statusKb("VmRSS:");
        if (!openImportFile(path, w.frame.records()))
            state.SkipWithError("cannot open the large file");
        w.frame.applyState(MainState::FileOpen);
        QApplication::processEvents();
        const long opened = processuse::statusKb("VmRSS:");
        const std::size_t heapOpened = mallinfo2().uordblks;
        w.clickHeading(PatientColumn);
        const long sorted = processuse::statusKb("VmRSS:");
        const std::size_t heapSorted = mallinfo2().uordblks;
        const long peak = processuse::statusKb("VmHWM:");
        state.counters["open_MB"] = double(opened - before) / 1024;
        state.counters["sorted_MB"] = double(sorted - before) / 1024;
        state.counters["peak_MB"] = double(peak - before) / 1024;
        // Heap in use that the sort left behind: what the window keeps beyond the table.
        state.counters["sort_kept_heap_kB"] = (double(heapSorted) - double(heapOpened)) / 1024;
        state.counters["open_per_file"] = double(opened - before) / fileKb;
        state.counters["peak_per_file"] = double(peak - before) / fileKb;
        w.frame.records().clear();
    }
}
BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theWindow.reset();
    return 0;
}
