// The last scene pass, at the output size: lens split, bloom, exposure and vignette, the AgX tone
// curve, grading, sRGB encoding (the output format is unorm), contrast and grain. The overlay draws
// over its result in the same render pass. Appended to fullscreen.wgsl, post.wgsl and helpers.wgsl.

@group(0) @binding(3) var bloomTexture: texture_2d<f32>;

// Constructed column by column.
const agxInset = mat3x3<f32>(
    vec3<f32>(0.842479062253094, 0.0423282422610123, 0.0423756549057051),
    vec3<f32>(0.0784335999999992, 0.878468636469772, 0.0784336),
    vec3<f32>(0.0792237451477643, 0.0791661274605434, 0.879142973793104));
const agxOutset = mat3x3<f32>(
    vec3<f32>(1.19687900512017, -0.0528968517574562, -0.0529716355144438),
    vec3<f32>(-0.0980208811401368, 1.15190312990417, -0.0980434501171241),
    vec3<f32>(-0.0990297440797205, -0.0989611768448433, 1.15107367264116));

fn agx(colour: vec3<f32>) -> vec3<f32> {
    let minEv = -12.47393;
    let maxEv = 4.026069;
    var v = agxInset * max(colour, vec3<f32>(0.0));
    v = clamp(log2(max(v, vec3<f32>(1e-10))), vec3<f32>(minEv), vec3<f32>(maxEv));
    v = (v - minEv) / (maxEv - minEv);
    let v2 = v * v;
    let v4 = v2 * v2;
    v = 15.5 * v4 * v2 - 40.14 * v4 * v + 31.96 * v4 - 6.868 * v2 * v + 0.4298 * v2 + 0.1191 * v - 0.00232;
    v = agxOutset * v;
    return pow(max(v, vec3<f32>(0.0)), vec3<f32>(2.2));
}

fn srgbEncode(x: vec3<f32>) -> vec3<f32> {
    let low = 12.92 * x;
    let high = 1.055 * pow(x, vec3<f32>(1.0 / 2.4)) - 0.055;
    return select(high, low, x <= vec3<f32>(0.0031308));
}

@fragment
fn fs_final(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let uv = in.uv;
    let size = post.resolution.xy;
    let aspect = size.x / size.y;
    let q = uv - 0.5;
    let r = length(q * vec2<f32>(aspect, 1.0));

    // Chromatic split, growing toward the corners.
    let d = q * r * post.lens.x;
    var colour = vec3<f32>(textureSampleLevel(source, linearSampler, uv + d, 0.0).r,
                           textureSampleLevel(source, linearSampler, uv, 0.0).g,
                           textureSampleLevel(source, linearSampler, uv - d, 0.0).b);

    // Bloom, exposure, vignette.
    colour += textureSampleLevel(bloomTexture, linearSampler, uv, 0.0).rgb * post.bloom.x;
    colour *= post.grade.x;
    colour *= 1.0 - smoothstep(0.35, 1.2, r) * post.grade.w;

    // Tone map (`lens`.w selects AgX, the only curve).
    colour = agx(colour);

    // Lift and gain by brightness, saturation, display encoding, contrast.
    colour *= mix(post.lift.rgb, post.gain.rgb, smoothstep(0.0, 0.8, luminance(colour)));
    colour = mix(vec3<f32>(luminance(colour)), colour, post.grade.z);
    colour = srgbEncode(clamp(colour, vec3<f32>(0.0), vec3<f32>(1.0)));
    colour = (colour - 0.5) * post.grade.y + 0.5;

    // Grain: triangular, moving every frame, plus half a code of dither.
    let seed = floor(uv * size) + fract(post.lens.z) * vec2<f32>(1931.0, 2713.0);
    let grain = hash12(seed) + hash12(seed + 71.3) - 1.0;
    colour += grain * post.lens.y + (hash12(seed + 13.1) - 0.5) / 255.0;
    return vec4<f32>(clamp(colour, vec3<f32>(0.0), vec3<f32>(1.0)), 1.0);
}
