// One bloom pyramid step up: a 3 x 3 tent over the smaller level, added to the same-size level of
// the way down. Appended to fullscreen.wgsl.

// C++ twin: squelm::Post (gpu/post/post_chain.h).
struct Post {
    grade: vec4<f32>,
    lens: vec4<f32>,
    bloom: vec4<f32>,  // strength, threshold, upsample radius (texels)
    lift: vec4<f32>,
    gain: vec4<f32>,
    resolution: vec4<f32>,
};

@group(0) @binding(0) var<uniform> post: Post;
@group(0) @binding(1) var linearSampler: sampler;
@group(0) @binding(2) var source: texture_2d<f32>;
@group(0) @binding(3) var previous: texture_2d<f32>;

fn tap(uv: vec2<f32>, offset: vec2<f32>) -> vec3<f32> {
    return textureSampleLevel(source, linearSampler, uv + offset, 0.0).rgb;
}

@fragment
fn fs_bloom_upsample(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let o = post.bloom.z / vec2<f32>(textureDimensions(source));
    let uv = in.uv;
    let sides = tap(uv, vec2<f32>(-o.x, 0.0)) + tap(uv, vec2<f32>(o.x, 0.0)) + tap(uv, vec2<f32>(0.0, -o.y)) +
                tap(uv, vec2<f32>(0.0, o.y));
    let diagonals = tap(uv, -o) + tap(uv, o) + tap(uv, vec2<f32>(-o.x, o.y)) + tap(uv, vec2<f32>(o.x, -o.y));
    let tent = (4.0 * tap(uv, vec2<f32>(0.0)) + 2.0 * sides + diagonals) / 16.0;
    let below = textureSampleLevel(previous, linearSampler, uv, 0.0).rgb;
    return vec4<f32>(below + tent, 1.0);
}
