// Temporal accumulation for one scene slot: blends the jittered frame into the slot's history,
// reprojected with the closest depth of the neighbourhood and clipped to the neighbourhood's colour
// spread in YCoCg, so moving edges do not ghost. Appended to fullscreen.wgsl, frame.wgsl and
// helpers.wgsl.

@group(0) @binding(1) var linearSampler: sampler;
@group(0) @binding(2) var current: texture_2d<f32>;
@group(0) @binding(3) var history: texture_2d<f32>;
@group(0) @binding(4) var depth: texture_depth_2d;
// x: history weight, y: 1 when the history holds this slot's scene, z and w: the column and row
// phase of the pixels the blob pass marched this frame (see below).
@group(0) @binding(5) var<uniform> blend: vec4<f32>;

// The history is rgba16float: nothing it stores may be negative, NaN or beyond its largest finite
// value, or the next frame's compress turns it into NaN, which bloom then spreads over whole blocks.
const kHalfMax = 65504.0;

// NaN reads as 0 (max and min return the number when one side is NaN).
fn finiteColour(c: vec3<f32>) -> vec3<f32> {
    return clamp(c, vec3<f32>(0.0), vec3<f32>(kHalfMax));
}

// Tames very bright pixels before they are averaged; `expand` undoes it.
fn compress(x: vec3<f32>) -> vec3<f32> {
    return x / (1.0 + luminance(x));
}

fn expand(x: vec3<f32>) -> vec3<f32> {
    return x / max(1.0 - luminance(x), 1e-4);
}

fn toYCoCg(c: vec3<f32>) -> vec3<f32> {
    return vec3<f32>(dot(c, vec3<f32>(0.25, 0.5, 0.25)), dot(c, vec3<f32>(0.5, 0.0, -0.5)),
                     dot(c, vec3<f32>(-0.25, 0.5, -0.25)));
}

fn fromYCoCg(c: vec3<f32>) -> vec3<f32> {
    return vec3<f32>(c.x + c.y - c.z, c.x + c.z, c.x - c.y - c.z);
}

// The blob pass may march only every second column (and row) of the scene, a different phase each
// frame, into a target that much smaller (`current`); the stride is the ratio of the two sizes. A
// marched pixel blends its new sample into the history as usual; the others carry their history
// over, clipped to the colours marched around them, or, without a history yet, take the marched
// samples around them filtered. With every pixel marched this is plain accumulation.
@fragment
fn fs_temporal(in: FullscreenVertex) -> @location(0) vec4<f32> {
    let size = vec2<i32>(textureDimensions(history));
    let marchSize = vec2<i32>(textureDimensions(current));
    let stride = select(vec2<i32>(1), vec2<i32>(2), marchSize < size);
    let phase = vec2<i32>(blend.zw);
    let pixel = clamp(vec2<i32>(in.position.xy), vec2<i32>(0), size - vec2<i32>(1));
    // The marched texel at or just before this pixel (offset may be -1), and whether it is this one.
    let offset = pixel - phase;
    let cellBefore = (offset + stride) / stride - vec2<i32>(1);
    let marched = all(cellBefore * stride == offset);
    let last = marchSize - vec2<i32>(1);
    let cell = clamp(cellBefore, vec2<i32>(0), last);

    // Neighbourhood: colour range and moments of the 3 x 3 marched texels, and their closest depth.
    var low = vec3<f32>(1e5);
    var high = vec3<f32>(-1e5);
    var sum = vec3<f32>(0.0);
    var sumSq = vec3<f32>(0.0);
    var closest = 1e5;
    for (var dy = -1; dy <= 1; dy++) {
        for (var dx = -1; dx <= 1; dx++) {
            let at = clamp(cell + vec2<i32>(dx, dy), vec2<i32>(0), last);
            let c = toYCoCg(compress(finiteColour(textureLoad(current, at, 0).rgb)));
            low = min(low, c);
            high = max(high, c);
            sum += c;
            sumSq += c * c;
            closest = min(closest, textureLoad(depth, at, 0));
        }
    }

    // Clipping box: the range, narrowed to 1.25 standard deviations around the mean.
    let mean = sum / 9.0;
    let deviation = sqrt(max(sumSq / 9.0 - mean * mean, vec3<f32>(0.0)));
    let boxLow = max(low, mean - 1.25 * deviation);
    let boxHigh = min(high, mean + 1.25 * deviation);

    // Reprojection: where this pixel was in the previous frame of this slot. The history holds the picture
    // without the jitter, or a still camera would fetch it off-centre every frame and blur it
    // bilinearly frame after frame: the pixel centre is taken into this frame's jittered (and
    // marched) view, u = s * c + e per axis, to be unprojected, and `previousViewProjection` is the
    // previous frame's steady one.
    let uv = in.uv;
    let sizeF = vec2<f32>(size);
    let s = vec2<f32>(stride * marchSize) / sizeF;
    let shift = vec2<f32>(2 * phase + vec2<i32>(1) - stride) / sizeF;
    let e = vec2<f32>(s.x - 1.0 + shift.x, 1.0 - s.y - shift.y) + frame.jitter.xy;
    let ndc = (vec2<f32>(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y) - e) / s;
    let world = frame.inverseViewProjection * vec4<f32>(ndc, closest, 1.0);
    let p = frame.previousViewProjection * vec4<f32>(world.xyz / world.w, 1.0);
    let previousUv = vec2<f32>(p.x / p.w * 0.5 + 0.5, 0.5 - p.y / p.w * 0.5);
    let inside = all(previousUv > vec2<f32>(0.0)) && all(previousUv < vec2<f32>(1.0));

    // Blend: the clipped past, taken in only when it exists and is on screen.
    let pastSample = finiteColour(textureSampleLevel(history, linearSampler, previousUv, 0.0).rgb);
    let past = clamp(toYCoCg(compress(pastSample)), boxLow, boxHigh);
    let carried = inside && blend.y > 0.5;
    var result: vec3<f32>;
    if (marched) {
        let centre = toYCoCg(compress(finiteColour(textureLoad(current, cell, 0).rgb)));
        result = mix(centre, past, select(0.0, blend.x, carried));
    } else if (carried) {
        result = past;
    } else {
        let marchUv = (vec2<f32>(offset) / vec2<f32>(stride) + 0.5) / vec2<f32>(marchSize);
        result = toYCoCg(compress(finiteColour(textureSampleLevel(current, linearSampler, marchUv, 0.0).rgb)));
    }
    // A corner of the clipping box can lie outside every colour of the neighbourhood: negative, or
    // so bright that expanding it leaves the half-float range.
    return vec4<f32>(finiteColour(expand(fromYCoCg(result))), 1.0);
}
