// One bloom pyramid step down: a 13-tap filter (weights summing to 1) that halves the level without
// the shimmer of a plain box. Appended to fullscreen.wgsl. `post` is declared for a uniform
// binding list across the bloom passes; this step does not read it.

// C++ twin: squelm::Post (gpu/post/post_chain.h).
struct Post {
    grade: vec4<f32>,
    lens: vec4<f32>,
    bloom: vec4<f32>,
    lift: vec4<f32>,
    gain: vec4<f32>,
    resolution: vec4<f32>,
};

@group(0) @binding(0) var<uniform> post: Post;
@group(0) @binding(1) var linearSampler: sampler;
@group(0) @binding(2) var source: texture_2d<f32>;

fn tap(uv: vec2<f32>, texel: vec2<f32>, offset: vec2<f32>) -> vec3<f32> {
    return textureSampleLevel(source, linearSampler, uv + texel * offset, 0.0).rgb;
}

@fragment
fn fs_bloom_downsample(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let texel = 1.0 / vec2<f32>(textureDimensions(source));
    let uv = in.uv;
    let corners = tap(uv, texel, vec2<f32>(-2.0, -2.0)) + tap(uv, texel, vec2<f32>(2.0, -2.0)) +
                  tap(uv, texel, vec2<f32>(-2.0, 2.0)) + tap(uv, texel, vec2<f32>(2.0, 2.0));
    let sides = tap(uv, texel, vec2<f32>(0.0, -2.0)) + tap(uv, texel, vec2<f32>(0.0, 2.0)) +
                tap(uv, texel, vec2<f32>(-2.0, 0.0)) + tap(uv, texel, vec2<f32>(2.0, 0.0));
    let inner = tap(uv, texel, vec2<f32>(-1.0, -1.0)) + tap(uv, texel, vec2<f32>(1.0, -1.0)) +
                tap(uv, texel, vec2<f32>(-1.0, 1.0)) + tap(uv, texel, vec2<f32>(1.0, 1.0));
    let centre = tap(uv, texel, vec2<f32>(0.0, 0.0));
    return vec4<f32>(0.125 * centre + 0.03125 * corners + 0.0625 * sides + 0.125 * inner, 1.0);
}
