// One bloom pyramid step down: a 13-tap filter (weights summing to 1) that halves the level without
// the shimmer of a plain box. Appended to fullscreen.wgsl and post.wgsl; this step reads no `post`
// value, its binding is declared only so that every bloom step shares one binding list.

fn texelTap(uv: vec2<f32>, texel: vec2<f32>, offset: vec2<f32>) -> vec3<f32> {
    return textureSampleLevel(source, linearSampler, uv + texel * offset, 0.0).rgb;
}

@fragment
fn fs_bloom_downsample(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let texel = 1.0 / vec2<f32>(textureDimensions(source));
    let uv = in.uv;
    let corners = texelTap(uv, texel, vec2<f32>(-2.0, -2.0)) + texelTap(uv, texel, vec2<f32>(2.0, -2.0)) +
                  texelTap(uv, texel, vec2<f32>(-2.0, 2.0)) + texelTap(uv, texel, vec2<f32>(2.0, 2.0));
    let sides = texelTap(uv, texel, vec2<f32>(0.0, -2.0)) + texelTap(uv, texel, vec2<f32>(0.0, 2.0)) +
                texelTap(uv, texel, vec2<f32>(-2.0, 0.0)) + texelTap(uv, texel, vec2<f32>(2.0, 0.0));
    let inner = texelTap(uv, texel, vec2<f32>(-1.0, -1.0)) + texelTap(uv, texel, vec2<f32>(1.0, -1.0)) +
                texelTap(uv, texel, vec2<f32>(-1.0, 1.0)) + texelTap(uv, texel, vec2<f32>(1.0, 1.0));
    let centre = texelTap(uv, texel, vec2<f32>(0.0, 0.0));
    return vec4<f32>(0.125 * centre + 0.03125 * corners + 0.0625 * sides + 0.125 * inner, 1.0);
}
