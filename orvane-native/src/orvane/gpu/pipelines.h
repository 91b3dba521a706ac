// Pipelines compiled outside the device's lock. With implicit device synchronisation a plain create
// holds the device's lock for the whole compile, so threads that compile side by side take turns;
// these ask for the asynchronous create, which compiles on the device's worker threads, and wait
// for it. Failures reach the caller's error scope as a plain create would report them.
#pragma once

#include "orvane/gpu/context.h"
#include "orvane/gpu/handles.h"

namespace orvane {

gpu::RenderPipeline create_render_pipeline(const GpuContext& gpu, const WGPURenderPipelineDescriptor& descriptor);
gpu::ComputePipeline create_compute_pipeline(const GpuContext& gpu, const WGPUComputePipelineDescriptor& descriptor);

}  // namespace orvane
