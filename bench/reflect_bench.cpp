// Binding reflection of a large generated shader: 40 bindings and 200 functions that call each
// other in a chain, with loops, templates and vector maths in every body, the way passes run it
// once per pipeline at start-up.
#include <benchmark/benchmark.h>

#include <string>

#include "orvane/wgsl/reflect.h"

namespace {

// Builds 40 bindings in groups of 16 (binding 17 lands at group 1, binding 1), cycling uniform
// block, texture and sampler by b % 3, then 200 functions that each sample one texture with its
// sampler and scale by one block.
std::string large_shader() {
    constexpr int kBindings = 40;
    constexpr int kFunctions = 200;
    std::string source = "struct Block { tint: vec4<f32>, scale: vec4<f32>, count: u32, }\n";
    for (int b = 0; b < kBindings; ++b) {
        const std::string at = "@group(" + std::to_string(b / 16) + ") @binding(" + std::to_string(b % 16) + ") ";
        switch (b % 3) {
            case 0: source += at + "var<uniform> block" + std::to_string(b) + ": Block;\n"; break;
            case 1: source += at + "var texture" + std::to_string(b) + ": texture_2d<f32>;\n"; break;
            default: source += at + "var sampler" + std::to_string(b) + ": sampler;\n"; break;
        }
    }
    for (int f = 0; f < kFunctions; ++f) {
        // b - b % 3 rounds down to a multiple of three, so the block, texture and sampler always
        // name a matching triple; f = 13 gives 39 % 38 = 1, hence block0, texture1, sampler2, and
        // the largest b, 37, gives block36, texture37, sampler38, all below 40.
        const int b = (f * 3) % (kBindings - 2);
        const std::string block = "block" + std::to_string(b - b % 3);
        const std::string texture = "texture" + std::to_string(b - b % 3 + 1);
        const std::string sampler = "sampler" + std::to_string(b - b % 3 + 2);
        source += "fn step" + std::to_string(f) + "(uv: vec2<f32>, depth: u32) -> vec4<f32> {\n";
        source +=
            "    var color = textureSampleLevel(" + texture + ", " + sampler + ", uv, 0.0) * " + block + ".tint;\n";
        source += "    let weights = array<vec4<f32>, 4>(vec4f(0.1), vec4f(0.2), vec4f(0.3), vec4f(0.4));\n";
        source += "    for (var i = 0u; i < " + block + ".count && i < 4u; i++) {\n";
        source += "        let shifted = (depth >> 1u) << 2u;\n";
        source += "        color += weights[i] * f32(shifted & 7u) / 8.0 + vec4<f32>(uv.x, uv.y, 0.0, 1.0) * 0.5e-1;\n";
        source += "    }\n";
        // Every function after the first calls its predecessor, so step199 reaches the whole chain
        // down to step0.
        if (f > 0) source += "    color = mix(color, step" + std::to_string(f - 1) + "(uv * 0.5, depth + 1u), 0.25);\n";
        source += "    if color.a < 0.5 && depth > 3u { return vec4<f32>(0.0); }\n";
        source += "    return clamp(color * " + block + ".scale, vec4f(0.0), vec4f(1.0));\n";
        source += "}\n";
    }
    // The single entry point calls the chain's last function, so all 200 functions are reachable
    // from it.
    source += "@fragment fn fs(@location(0) uv: vec2<f32>) -> @location(0) vec4<f32> { return step" +
              std::to_string(kFunctions - 1) + "(uv, 0u); }\n";
    return source;
}

void BM_ReflectLargeShader(benchmark::State& state) {
    const std::string source = large_shader();
    for (auto _ : state) {
        auto uses = orvane::wgsl::used_bindings(source);
        // A failed reflection reports its error text and stops the loop rather than timing an
        // early return.
        if (!uses) {
            state.SkipWithError(uses.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(uses->data());
    }
    // Throughput is counted in source bytes per iteration, and the counter records the shader's
    // size so runs can be compared.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
    state.counters["source_kib"] = static_cast<double>(source.size()) / 1024.0;
}
BENCHMARK(BM_ReflectLargeShader)->Unit(benchmark::kMicrosecond);

}  // namespace
