// The encoder and decoder work done once per call: building the import request, splitting a
// large reply into lines, taking fields out of an import record.
#include "MFunStr.h"
#include "WireProtocol.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BuildImportRequest(benchmark::State& state) {
    TParams params;
    params[0].ParamType = ptLiteral;
    params[0].Value = "1234567^500^1^^3^3160101^^^^^ENTERED BY IMPORT TOOL FOR CLINIC";
    // Holds the literal at 60 bytes whatever text is set above: this one has 62, so its last two
    // are cut, and a shorter one would be filled with x.
    params[0].Value.resize(60, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildRequest("RQ W/L IMPORT API", "0", params));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(params[0].Value.size()));
}
BENCHMARK(BM_BuildImportRequest);

void BM_SplitReplyLines(benchmark::State& state) {
    const std::string line = "100023^DOE,JOHN Q^1234^M^2450101^ACTIVE^CLINIC 12^^^";
    std::string reply;
    // The reply ends at the first whole line that takes it to 1 MiB: 19,419 lines of 54 bytes,
    // line end included.
    while (reply.size() < (1u << 20))
        reply += line + "\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(SplitReplyLines(reply));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply.size()));
}
BENCHMARK(BM_SplitReplyLines)->Unit(benchmark::kMillisecond);

void BM_PieceOfImportRecord(benchmark::State& state) {
    const std::string record = "1234567^500^1^^3^3160101^^^2^ENTERED BY IMPORT^success";
    const int number = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Piece(record, "^", number));
}
// The record has eleven pieces; counted from 1, these are 1234567, 3160101 and success, so a cost
// that grows with the piece's place shows.
BENCHMARK(BM_PieceOfImportRecord)->Arg(1)->Arg(6)->Arg(11);

} // namespace

BENCHMARK_MAIN();
