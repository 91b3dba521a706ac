// Summarising a series the size of a long bench run: the sort dominates. Each iteration copies the
// shuffled samples back first, since the summary sorts in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "orvane/stats/stats.h"

namespace {

void BM_SummarizeSeries(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::mt19937 random(5);
    std::lognormal_distribution<double> frame_ms(1.0, 0.3);
    std::vector<double> samples(count);
    for (double& sample : samples) sample = frame_ms(random);
    std::vector<double> work(count);
    for (auto _ : state) {
        std::copy(samples.begin(), samples.end(), work.begin());
        benchmark::DoNotOptimize(orvane::summarize(work));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(BM_SummarizeSeries)->Arg(20)->Arg(512)->Arg(10'000);

}  // namespace
