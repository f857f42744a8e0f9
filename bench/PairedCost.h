#pragma once
// The cost of the journal as one figure on a shared machine: each iteration runs the same records
// without and with it, back to back in alternating order. "journalled_over_plain" is the ratio of
// the two sums, "median_pair_ratio" the median of the iterations' own ratios, which a burst of
// load on one pair does not move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// timedRun(withJournal) gives a run's time in ms, or a negative number when it failed.
template <typename TimedRun>
void measureJournalPairs(benchmark::State& state, TimedRun&& timedRun) {
    double plain = 0;
    double journalled = 0;
    std::vector<double> pairRatios;
    bool journalFirst = false;
    for (auto _ : state) {
        const double first = timedRun(journalFirst);
        const double second = timedRun(!journalFirst);
        if (first < 0 || second < 0) {
            state.SkipWithError("not every record was imported");
            return;
        }
        const double withJournal = journalFirst ? first : second;
        const double without = journalFirst ? second : first;
        journalled += withJournal;
        plain += without;
        pairRatios.push_back(withJournal / without);
        journalFirst = !journalFirst;
    }
    std::sort(pairRatios.begin(), pairRatios.end());
    const std::size_t middle = pairRatios.size() / 2;
    state.counters["plain_ms"] = plain / static_cast<double>(state.iterations());
    state.counters["journalled_ms"] = journalled / static_cast<double>(state.iterations());
    state.counters["journalled_over_plain"] = journalled / plain;
    state.counters["median_pair_ratio"] =
        pairRatios.size() % 2 == 1 ? pairRatios[middle] : (pairRatios[middle - 1] + pairRatios[middle]) / 2;
}
