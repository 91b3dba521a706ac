// Recording into one colour target: the render pass begun with the target's load or clear (and an
// optional depth target) and timed by the GPU timer when it has room, and the full-screen triangle
// drawn in it. Everything passed in is borrowed for the call; the encoder handed back is ended by
// whoever records into it, before the command encoder finishes.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

#include "orvane/core/values.h"
#include "orvane/gpu/handles.h"

namespace orvane {

class GpuTimer;

struct TargetPass {
    std::string_view label;  // names the render pass and its timing
    WGPUTextureView target = nullptr;
    std::optional<Color> clear;       // none: drawn over what the target holds
    WGPUTextureView depth = nullptr;  // none: no depth attachment; else cleared to 1 and kept
};

// Begins the render pass on `pass.target`; timed when `timer` is given and has room in this frame.
gpu::RenderPassEncoder begin_target_pass(WGPUCommandEncoder encoder, const TargetPass& pass, GpuTimer* timer);

// Draws the full-screen triangle with `pipeline` in an open pass; bind group i goes to group i, a
// null one is left unset.
void draw_full_screen(WGPURenderPassEncoder pass, WGPURenderPipeline pipeline,
                      std::initializer_list<WGPUBindGroup> bind_groups);

// The whole pass: begun, the full-screen triangle drawn, ended.
void record_full_screen(WGPUCommandEncoder encoder, const TargetPass& pass, WGPURenderPipeline pipeline,
                        std::initializer_list<WGPUBindGroup> bind_groups, GpuTimer* timer);

}  // namespace orvane
