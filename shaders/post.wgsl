// The grade every post pass reads and the three bindings they all open with; prepended to each of
// them after fullscreen.wgsl. Bindings from 3 on belong to the pass.

// C++ twin: squelm::Post (src/gpu/post/post_chain.h).
struct Post {
    grade: vec4<f32>,       // exposure, contrast, saturation, vignette
    lens: vec4<f32>,        // chromatic split, grain, grain seed, tone-map selector (1: AgX)
    bloom: vec4<f32>,       // strength, threshold, upsample radius (texels)
    lift: vec4<f32>,
    gain: vec4<f32>,
    resolution: vec4<f32>,  // scene width, height, 1 / height
};

@group(0) @binding(0) var<uniform> post: Post;
@group(0) @binding(1) var linearSampler: sampler;
@group(0) @binding(2) var source: texture_2d<f32>;
