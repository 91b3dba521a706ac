// The wipe between two scenes: the incoming scene rises from the bottom behind a soft, shadowed,
// slightly slanted edge while the outgoing scene slides up and dims. With amount 0 it is the
// outgoing scene untouched. Appended to fullscreen.wgsl and post.wgsl.

@group(0) @binding(3) var incoming: texture_2d<f32>;
// x: amount, y: parallax, z: slant.
@group(0) @binding(4) var<uniform> wipe: vec4<f32>;

@fragment
fn fs_composite(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let a = wipe.x;
    let k = wipe.y;
    let s = wipe.z;
    let uv = in.uv;

    // Below the bottom at a = 0, above the top at a = 1.
    let edge = 1.0 + 0.5 * abs(s) - a * (1.0 + abs(s)) + (uv.x - 0.5) * s;
    let feather = post.resolution.z * 1.5;
    var reveal = 0.0;
    if (a > 0.0) {
        reveal = smoothstep(edge - feather, edge + feather, uv.y);
    }

    let outgoing = textureSampleLevel(source, linearSampler, vec2<f32>(uv.x, clamp(uv.y + a * k, 0.0, 1.0)), 0.0).rgb;
    let rising = textureSampleLevel(incoming, linearSampler,
                                    vec2<f32>(uv.x, clamp(uv.y - (1.0 - a) * k * 1.6, 0.0, 1.0)), 0.0).rgb;
    var shadow = 1.0;
    if (a >= 0.0001) {
        shadow = 1.0 - 0.4 * exp(-30.0 * max(edge - uv.y, 0.0));
    }
    return vec4<f32>(mix(outgoing * (1.0 - 0.5 * a) * shadow, rising, reveal), 1.0);
}
