// Steady frames of the whole scene allocate nothing on the heap in the project's own code. This
// binary replaces the global operator new: while counting is on, every allocation on the thread
// that runs the frames whose nearest caller outside libstdc++ lies in this executable (the
// framework, the application and the standard templates they instantiate) is counted with its call
// stack. Allocations made inside the WebGPU library or the driver are theirs, not ours, and are
// left out, as are the driver's own threads (its shader compiler calls the standard templates this
// executable carries).
#include <execinfo.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "orvane/app/app.h"
#include "orvane/frame/frame_step.h"
#include "orvane/frame/host_state.h"
#include "orvane/output/offscreen_output.h"
#include "orvane/run/run.h"
#include "src/squelm/squelm.h"

namespace {

struct CodeRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    bool contains(uintptr_t address) const { return address >= begin && address < end; }
};

CodeRange g_executable;
CodeRange g_libstdcxx;
std::atomic<bool> g_counting{false};
std::thread::id g_frame_thread;
std::atomic<uint64_t> g_ours{0};

constexpr int kStackDepth = 24;
constexpr size_t kKeptStacks = 6;
struct Stack {
    std::array<void*, kStackDepth> frames{};
    int depth = 0;
};
std::array<Stack, kKeptStacks> g_stacks;

// The executable segment of a loaded object: the main program (empty name) or libstdc++.
int find_code_ranges(dl_phdr_info* info, size_t, void*) {
    const std::string_view name = info->dlpi_name;
    CodeRange* range = nullptr;
    if (name.empty() && g_executable.begin == 0) range = &g_executable;
    if (name.find("libstdc++.so") != std::string_view::npos) range = &g_libstdcxx;
    if (range == nullptr) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            range->begin = info->dlpi_addr + header.p_vaddr;
            range->end = range->begin + header.p_memsz;
        }
    }
    return 0;
}

// Whether the nearest caller outside libstdc++ is this executable's code.
void note_allocation() {
    if (!g_counting.load(std::memory_order_relaxed) || std::this_thread::get_id() != g_frame_thread) return;
    Stack stack;
    stack.depth = backtrace(stack.frames.data(), kStackDepth);
    // Frame 0 is this function, frame 1 the replaced operator new; AddressSanitizer's backtrace
    // puts a frame of its own in front.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kFirstCaller = 3;
#else
    constexpr int kFirstCaller = 2;
#endif
    for (int i = kFirstCaller; i < stack.depth; ++i) {
        const auto address = reinterpret_cast<uintptr_t>(stack.frames[static_cast<size_t>(i)]);
        if (g_libstdcxx.contains(address)) continue;
        if (!g_executable.contains(address)) return;
        const uint64_t index = g_ours.fetch_add(1, std::memory_order_relaxed);
        if (index < kKeptStacks) g_stacks[index] = stack;
        return;
    }
}

void* allocate(size_t size, size_t alignment) {
    note_allocation();
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocate_or_throw(size_t size, size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

// Wraps the application: counting runs from the update of frame `first` to that of frame `last`,
// so whole frames are covered, framework steps before and after `update` included.
struct Window {
    uint64_t first = 0;
    uint64_t last = 0;
};
Window g_window;
orvane::AppFactory g_inner = nullptr;

class CountingApp final : public orvane::App {
public:
    explicit CountingApp(std::unique_ptr<orvane::App> inner) : inner_(std::move(inner)) {}
    void resize(orvane::GpuContext& gpu, const orvane::Viewport& viewport) override { inner_->resize(gpu, viewport); }
    void update(orvane::UpdateContext& state, double time, float delta) override {
        if (frame_ == g_window.first) {
            g_frame_thread = std::this_thread::get_id();
            g_counting = true;
        }
        if (frame_ == g_window.last) g_counting = false;
        ++frame_;
        inner_->update(state, time, delta);
    }
    void render(orvane::FrameTarget& target) override { inner_->render(target); }

private:
    std::unique_ptr<orvane::App> inner_;
    uint64_t frame_ = 0;
};

std::unique_ptr<orvane::App> create_counting(orvane::CreateContext& context) {
    return std::make_unique<CountingApp>(g_inner(context));
}

std::string describe_stacks() {
    std::fflush(stdout);
    const uint64_t kept = std::min<uint64_t>(g_ours.load(), kKeptStacks);
    for (uint64_t i = 0; i < kept; ++i) {
        std::fprintf(stderr, "-- allocation %llu:\n", static_cast<unsigned long long>(i + 1));
        std::fflush(stderr);
        backtrace_symbols_fd(g_stacks[i].frames.data(), g_stacks[i].depth, STDERR_FILENO);
    }
    return "(call stacks above; `addr2line -Cfe` on the offsets names the lines)";
}

constexpr const char* kCapturePath = "squelm-alloc-steady.png";

struct Case {
    const char* name;
    std::vector<std::string> arguments;
    uint64_t warm_up;  // frames before counting starts
    uint64_t counted;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SteadyFrames : public testing::TestWithParam<Case> {};

TEST_P(SteadyFrames, AllocateNothingInOurCode) {
    const Case& c = GetParam();
    std::vector<std::string> arguments{"squelm"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    std::vector<char*> argv;
    for (std::string& a : arguments) {
        // Captures go to the test's scratch folder, wherever the binary was started.
        if (a == kCapturePath) a = testing::TempDir() + a;
        argv.push_back(a.data());
    }

    g_inner = squelm::create;
    g_window = {.first = c.warm_up, .last = c.warm_up + c.counted};
    g_ours = 0;
    const int status = orvane::run(squelm::descriptor(), create_counting, static_cast<int>(argv.size()), argv.data());
    g_counting = false;
    ASSERT_EQ(status, 0);
    EXPECT_EQ(g_ours.load(), 0u) << describe_stacks();
}

// The pointer moves and presses so that the input, camera and grab paths run; the bench keeps
// statistics and the GPU timer on, the capture leaves them off.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SteadyFrames,
    testing::Values(Case{"bench_orbit_pressed",
                         {"--bench", "40", "--warmup", "60", "--size", "160x100", "--scale", "1", "--orbit", "--press"},
                         60,
                         36},
                    Case{"capture_moving_wipe",
                         {"--capture", kCapturePath, "--at", "2", "--fps", "50", "--size", "160x100", "--scale", "1",
                          "--move", "10,10,150,90", "--scroll", "2.5"},
                         60,
                         36}),
    [](const testing::TestParamInfo<Case>& param_info) { return std::string(param_info.param.name); });

// A host with two outputs of different sizes (the wallpaper on two monitors): the application keeps
// each output's targets, so that drawing one doesn't rebuild the other's every frame.
TEST(SteadyFramesOnTwoOutputs, AllocateNothingInOurCode) {
    std::vector<std::string> raw{"squelm", "--reduced-motion", "--ambient"};
    orvane::Args args = orvane::parse_args(raw, nullptr);
    orvane::AppDescriptor descriptor = squelm::descriptor(args.raw);
    descriptor.veil.reset();
    descriptor.brand_card.reset();
    descriptor.audio.enabled = false;
    auto created = orvane::create_gpu(descriptor.gpu, nullptr);
    ASSERT_TRUE(created) << created.error();
    std::unique_ptr<orvane::GpuContext> gpu = std::move(created).value();
    const orvane::ViewportRule rule = orvane::viewport_rule(descriptor, gpu->adapter_type);
    orvane::OffscreenOutput wide(*gpu, {.logical_width = 160, .logical_height = 100}, rule);
    orvane::OffscreenOutput square(*gpu, {.logical_width = 96, .logical_height = 96}, rule);
    orvane::Output* const outputs[] = {&wide, &square};

    g_inner = squelm::create;
    constexpr uint64_t kWarmUp = 40;
    constexpr uint64_t kCounted = 30;
    g_window = {.first = kWarmUp, .last = kWarmUp + kCounted};
    g_ours = 0;
    auto state = orvane::build_host_state(descriptor, args, std::move(gpu), wide.viewport(), nullptr,
                                          create_counting, true);
    state->ambient = true;
    state->interface_hidden = true;
    for (uint64_t frame = 0; frame <= kWarmUp + kCounted; ++frame) {
        const orvane::FrameClock clock{.time = static_cast<double>(frame) / 30.0, .delta = frame == 0 ? 0.0f : 1 / 30.0f};
        orvane::step_frame(*state, outputs, clock, orvane::StatsCadence::AtTheEnd);
    }
    g_counting = false;
    EXPECT_EQ(g_ours.load(), 0u) << describe_stacks();
}

}  // namespace

void* operator new(size_t size) { return allocate_or_throw(size, 0); }
void* operator new[](size_t size) { return allocate_or_throw(size, 0); }
void* operator new(size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocate_or_throw(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    dl_iterate_phdr(find_code_ranges, nullptr);
    // The first backtrace loads the unwinder; do it before anything is counted.
    std::array<void*, 4> warm{};
    backtrace(warm.data(), static_cast<int>(warm.size()));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
