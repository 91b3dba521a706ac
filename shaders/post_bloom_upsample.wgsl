// One bloom pyramid step up: a 3 x 3 tent over the smaller level, added to the same-size level of
// the way down. Appended to fullscreen.wgsl and post.wgsl.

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
