// Reflection over every shader the program ships: exactly the bindings each one reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/assets/assets.h"
#include "orvane/wgsl/reflect.h"

namespace orvane {
namespace {

std::vector<uint32_t> bindings_of(const std::string& source) {
    auto used = wgsl::used_bindings(source);
    EXPECT_TRUE(used.ok()) << (used.ok() ? "" : used.error());
    std::vector<uint32_t> bindings;
    if (!used) return bindings;
    for (const wgsl::BindingUse& use : *used) {
        EXPECT_EQ(use.group, 0u);
        bindings.push_back(use.binding);
    }
    return bindings;
}

TEST(ShippedShaders, ReflectionFindsExactlyTheBindingsTheyRead) {
    struct Case {
        const char* file;
        bool fullscreen;  // a full-screen pass: the shared vertex stage goes first
        std::vector<uint32_t> used;
    } cases[] = {
        {"upscale.wgsl", false, {0, 1}},
        {"noise_volume.wgsl", false, {0, 1}},
        {"cloud.wgsl", false, {0, 1, 2, 3, 4, 5}},
        {"post_temporal.wgsl", true, {0, 1, 2, 3, 4, 5}},
        {"post_composite.wgsl", true, {0, 1, 2, 3, 4}},
        {"post_bloom_prefilter.wgsl", true, {0, 1, 2}},
        {"post_bloom_downsample.wgsl", true, {1, 2}},  // declares `post` but never reads it
        {"post_bloom_upsample.wgsl", true, {0, 1, 2, 3}},
        {"post_final.wgsl", true, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::string source;
        if (c.fullscreen) source = std::string(shader_source("fullscreen.wgsl"));
        source += shader_source(c.file);
        EXPECT_EQ(bindings_of(source), c.used) << c.file;
    }
}

}  // namespace
}  // namespace orvane
