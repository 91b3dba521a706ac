// The tileable noise volumes, generated once at start-up: per texel the base cloud (perlin-worley),
// the plain gradient noise and a Worley detail layer. Every lattice is wrapped by the frequency it
// is evaluated at over the unit cube, so the volumes repeat seamlessly on all three axes.

// Texels per edge of the cube; the C++ side sizes the buffers and textures the same.
const SIZE: u32 = 128u;

// One rg16float texel each: (perlin-worley, gradient fBm), copied into the "noise-shape" texture.
@group(0) @binding(0) var<storage, read_write> shape: array<u32>;
// Two r16float texels each, neighbours along x: Worley fBm at frequency 8, for "noise-detail".
@group(0) @binding(1) var<storage, read_write> detail: array<u32>;

// Three values in [0, 1) for a lattice cell wrapped into [0, period).
fn wrappedHash(cell: vec3<f32>, period: f32) -> vec3<f32> {
    let wrapped = cell - floor(cell / period) * period;
    var v = fract(wrapped * vec3<f32>(0.1031, 0.103, 0.0973));
    v += dot(v, v.yxz + 33.33);
    return fract((v.xxy + v.yxx) * v.zyx);
}

fn cornerOffset(corner: u32) -> vec3<f32> {
    return vec3<f32>(f32(corner & 1u), f32((corner >> 1u) & 1u), f32((corner >> 2u) & 1u));
}

// Quintic-faded gradient noise, about -1..1.
fn gradientNoise(point: vec3<f32>, period: f32) -> f32 {
    let cell = floor(point);
    let local = fract(point);
    let blend = local * local * local * (local * (local * 6.0 - 15.0) + 10.0);
    var corners: array<f32, 8>;
    for (var corner = 0u; corner < 8u; corner++) {
        let offset = cornerOffset(corner);
        corners[corner] = dot(wrappedHash(cell + offset, period) * 2.0 - 1.0, local - offset);
    }
    let x00 = mix(corners[0], corners[1], blend.x);
    let x10 = mix(corners[2], corners[3], blend.x);
    let x01 = mix(corners[4], corners[5], blend.x);
    let x11 = mix(corners[6], corners[7], blend.x);
    let y0 = mix(x00, x10, blend.y);
    let y1 = mix(x01, x11, blend.y);
    return mix(y0, y1, blend.z);
}

// One minus the distance to the nearest feature point of the 27 surrounding cells, in [0, 1].
fn worley(point: vec3<f32>, period: f32) -> f32 {
    let cell = floor(point);
    let local = fract(point);
    var nearest = 1.0;
    for (var z = -1; z <= 1; z++) {
        for (var y = -1; y <= 1; y++) {
            for (var x = -1; x <= 1; x++) {
                let offset = vec3<f32>(f32(x), f32(y), f32(z));
                let feature = offset + wrappedHash(cell + offset, period) - local;
                nearest = min(nearest, dot(feature, feature));
            }
        }
    }
    return 1.0 - sqrt(nearest);
}

fn gradientFbm(point: vec3<f32>, period: f32) -> f32 {
    var sum = 0.0;
    var frequency = 1.0;
    var amplitude = 0.5;
    for (var octave = 0; octave < 5; octave++) {
        sum += gradientNoise(point * frequency, period * frequency) * amplitude;
        frequency *= 2.0;
        amplitude *= 0.5;
    }
    return sum;
}

fn worleyFbm(point: vec3<f32>, period: f32) -> f32 {
    return 0.625 * worley(point, period) + 0.25 * worley(2.0 * point, 2.0 * period)
        + 0.125 * worley(4.0 * point, 4.0 * period);
}

// The three values of texel id that the blob shader samples.
fn texel(id: vec3<u32>) -> vec3<f32> {
    let uv = (vec3<f32>(id) + 0.5) / f32(SIZE);
    let perlin = gradientFbm(uv * 4.0, 4.0) * 0.5 + 0.5;
    let cells = worleyFbm(uv * 4.0, 4.0);
    // Raises the gradient noise toward 1 where the cells are bright: billowy cells.
    let perlinWorley = clamp(perlin - 0.6 * (cells - 1.0) * (perlin - 1.0), 0.0, 1.0);
    return vec3<f32>(perlinWorley, perlin, worleyFbm(uv * 8.0, 8.0));
}

// Each invocation makes the pair of texels (2 id.x, id.y, id.z) and (2 id.x + 1, id.y, id.z), so
// that the detail word holding both is written by one invocation.
@compute @workgroup_size(4, 4, 4)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    if (any(id >= vec3<u32>(SIZE / 2u, SIZE, SIZE))) {
        return;
    }
    let first = vec3<u32>(2u * id.x, id.y, id.z);
    let a = texel(first);
    let b = texel(first + vec3<u32>(1u, 0u, 0u));
    let index = (id.z * SIZE + id.y) * SIZE + first.x;
    shape[index] = pack2x16float(a.xy);
    shape[index + 1u] = pack2x16float(b.xy);
    detail[index / 2u] = pack2x16float(vec2<f32>(a.z, b.z));
}
