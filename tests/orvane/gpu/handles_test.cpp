// Ownership rules of the handle template (each object released exactly once, moves hand over) and
// the string-view conversions, including the length sentinel and null data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvane/gpu/handles.h"

namespace {

using orvane::gpu::from_wgpu_string;
using orvane::gpu::Handle;
using orvane::gpu::to_wgpu_string;

std::vector<int*> released;
void record_release(int* object) { released.push_back(object); }
using Owner = Handle<int*, record_release>;

TEST(GpuHandle, EveryObjectIsReleasedExactlyOnceAcrossMovesResetsAndHandOffs) {
    released.clear();
    int a = 0, b = 0, c = 0;
    {
        Owner empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), nullptr);

        Owner first(&a);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &a);

        Owner third(&b);
        third = std::move(second);  // b goes now, a lives on in third
        EXPECT_EQ(released, std::vector<int*>{&b});
        EXPECT_EQ(third.get(), &a);

        third = std::move(third);  // self-move keeps the object
        EXPECT_EQ(third.get(), &a);

        third.reset(&c);  // a goes
        third.reset(&c);  // same object again: nothing to release
        EXPECT_EQ(released, (std::vector<int*>{&b, &a}));

        int* handed_off = third.release();
        EXPECT_EQ(handed_off, &c);
        EXPECT_FALSE(third);
    }
    // c was handed off, so leaving the scope releases nothing more.
    EXPECT_EQ(released, (std::vector<int*>{&b, &a}));
}

TEST(GpuStrings, ViewsConvertBothWays) {
    const std::string text = "orvane-frame";
    WGPUStringView sized = to_wgpu_string(std::string_view(text).substr(0, 6));
    EXPECT_EQ(sized.data, text.data());
    EXPECT_EQ(sized.length, 6u);

    WGPUStringView terminated = to_wgpu_string("linear");
    EXPECT_EQ(terminated.length, WGPU_STRLEN);
    WGPUStringView absent = to_wgpu_string(static_cast<const char*>(nullptr));
    EXPECT_EQ(absent.data, nullptr);
    EXPECT_EQ(absent.length, WGPU_STRLEN);

    struct Case {
        WGPUStringView view;
        std::string want;
    };
    const char embedded_nul[] = {'a', '\0', 'b'};
    const Case cases[] = {
        {{"nearest", WGPU_STRLEN}, "nearest"},
        {{"nearest", 4}, "near"},
        {{embedded_nul, 3}, std::string(embedded_nul, 3)},
        {{"ignored", 0}, ""},
        {{nullptr, WGPU_STRLEN}, ""},
        {{nullptr, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(from_wgpu_string(c.view), c.want) << c.want;
}

}  // namespace
