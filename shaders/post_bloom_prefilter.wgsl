// First bloom step, composite to half size: four bilinear taps averaged in compressed space (so one
// very bright pixel cannot flood the pyramid), then a soft knee above the threshold.
// Appended to fullscreen.wgsl, post.wgsl and helpers.wgsl.

fn compressedTap(uv: vec2<f32>) -> vec3<f32> {
    let c = min(textureSampleLevel(source, linearSampler, uv, 0.0).rgb, vec3<f32>(64.0));
    return c / (1.0 + luminance(c));
}

@fragment
fn fs_bloom_prefilter(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let texel = 1.0 / vec2<f32>(textureDimensions(source));
    let average = (compressedTap(in.uv + texel * vec2<f32>(-1.0, -1.0)) +
                   compressedTap(in.uv + texel * vec2<f32>(1.0, -1.0)) +
                   compressedTap(in.uv + texel * vec2<f32>(-1.0, 1.0)) +
                   compressedTap(in.uv + texel * vec2<f32>(1.0, 1.0))) * 0.25;
    let c = average / max(1.0 - luminance(average), 0.0001);
    let threshold = post.bloom.y;
    let knee = smoothstep(threshold, threshold + 0.8, luminance(c));
    return vec4<f32>(c * knee, 1.0);
}
