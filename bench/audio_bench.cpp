// The sound analysis of one frame: a 60 fps frame's 800 samples at 48 kHz, about one and a half
// hops of the 2048-point window, fed as the facility feeds them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "orvane/audio/audio_analysis.h"

namespace {

void BM_AnalyseOneFrame(benchmark::State& state) {
    orvane::AudioAnalyser analyser = orvane::make_audio_analyser({});
    std::vector<float> samples(48000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(i)) + ((i % 12000) < 200 ? 0.5f : 0.0f);
    }
    const size_t frame = static_cast<size_t>(state.range(0));
    size_t at = 0;
    for (auto _ : state) {
        if (at + frame > samples.size()) at = 0;
        orvane::begin_audio_frame(analyser);
        orvane::analyse_samples(analyser, std::span(samples).subspan(at, frame));
        at += frame;
        benchmark::DoNotOptimize(analyser.frame.bass);
    }
}
BENCHMARK(BM_AnalyseOneFrame)->Arg(800)->Arg(1600);

}  // namespace
