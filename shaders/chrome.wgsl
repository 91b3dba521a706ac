// The overlay's quads ("orvane-chrome"): anti-aliased rounded rectangles and outlines, images and
// tinted image masks, one instance per quad. Colours arrive as straight sRGB and leave premultiplied,
// converted to linear when the target stores sRGB. Glyph coverage lives with the glyph renderer.

struct Uniforms {
    resolution: vec2<f32>,
    isSrgb: f32,
    padding: f32,
}

@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(0) @binding(1) var<storage, read> bands: array<u32>;
@group(0) @binding(2) var<storage, read> curves: array<vec4<f32>>;
@group(1) @binding(0) var image: texture_2d<f32>;
@group(1) @binding(1) var imageSampler: sampler;
@group(2) @binding(0) var backdrop: texture_2d<f32>;

const KIND_GLYPH: u32 = 1u;
const KIND_IMAGE: u32 = 2u;
const KIND_TINTED_IMAGE: u32 = 3u;

struct Quad {
    @location(0) rect: vec4<f32>,
    @location(1) uv: vec4<f32>,
    @location(2) color: vec4<f32>,
    @location(3) bands: vec4<f32>,
    @location(4) data: vec4<u32>,
    @location(5) shape: vec4<f32>,
}

struct Varyings {
    @builtin(position) position: vec4<f32>,
    @location(0) local: vec2<f32>,
    @location(1) uv: vec2<f32>,
    @location(2) color: vec4<f32>,
    @location(3) @interpolate(flat) bands: vec4<f32>,
    @location(4) @interpolate(flat) data: vec4<u32>,
    @location(5) @interpolate(flat) shape: vec4<f32>,
    @location(6) @interpolate(flat) size: vec2<f32>,
}

@vertex
fn vertex(@builtin(vertex_index) index: u32, quad: Quad) -> Varyings {
    var corners = array<vec2<f32>, 6>(
        vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0),
        vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0),
    );
    let corner = corners[index % 6u];
    let pixel = quad.rect.xy + corner * quad.rect.zw;
    var out: Varyings;
    out.position = vec4<f32>(pixel / uniforms.resolution * vec2<f32>(2.0, -2.0) + vec2<f32>(-1.0, 1.0), 0.0, 1.0);
    out.local = corner * quad.rect.zw;
    out.uv = mix(quad.uv.xy, quad.uv.zw, corner);
    out.color = quad.color;
    out.bands = quad.bands;
    out.data = quad.data;
    out.shape = quad.shape;
    out.size = quad.rect.zw;
    return out;
}

// Signed distance to a rounded box of `size` (radius limited to fit), turned into pixel coverage;
// with a border, the inside beyond the border is cut out.
fn shapeCoverage(local: vec2<f32>, size: vec2<f32>, radius: f32, border: f32) -> f32 {
    let half = size * 0.5;
    let p = local - half;
    let r = min(radius, min(half.x, half.y));
    let q = abs(p) - half + vec2<f32>(r);
    let distance = length(max(q, vec2<f32>(0.0))) + min(max(q.x, q.y), 0.0) - r;
    let outer = clamp(0.5 - distance, 0.0, 1.0);
    if (border > 0.0) {
        return outer - clamp(0.5 - (distance + border), 0.0, 1.0);
    }
    return outer;
}

// Until outlines are evaluated here, glyph quads cover nothing.
fn glyphCoverage(uv: vec2<f32>, emsPerPixel: vec2<f32>, bandTransform: vec4<f32>, data: vec4<u32>) -> f32 {
    return 0.0;
}

fn shade(in: Varyings) -> vec4<f32> {
    let emsPerPixel = fwidth(in.uv);
    let texel = textureSample(image, imageSampler, in.uv);
    let kind = in.data.x;
    if (kind == KIND_GLYPH) {
        return vec4<f32>(in.color.rgb, in.color.a * glyphCoverage(in.uv, emsPerPixel, in.bands, in.data));
    }
    if (kind == KIND_IMAGE) {
        // Images are stored premultiplied; the instance colour only carries the opacity.
        let coverage = shapeCoverage(in.local, in.size, in.shape.x, 0.0) * in.color.a;
        return vec4<f32>(texel.rgb / max(texel.a, 1.0 / 255.0), texel.a * coverage);
    }
    if (kind == KIND_TINTED_IMAGE) {
        return vec4<f32>(in.color.rgb, in.color.a * texel.a * shapeCoverage(in.local, in.size, in.shape.x, 0.0));
    }
    return vec4<f32>(in.color.rgb, in.color.a * shapeCoverage(in.local, in.size, in.shape.x, in.shape.y));
}

fn srgbToLinear(v: vec3<f32>) -> vec3<f32> {
    return select(pow((v + vec3<f32>(0.055)) / 1.055, vec3<f32>(2.4)), v / 12.92, v <= vec3<f32>(0.04045));
}

fn encode(color: vec4<f32>) -> vec4<f32> {
    var rgb = color.rgb;
    if (uniforms.isSrgb > 0.5) {
        rgb = srgbToLinear(rgb);
    }
    return vec4<f32>(rgb * color.a, color.a);
}

@fragment
fn fragment(in: Varyings) -> @location(0) vec4<f32> {
    let color = shade(in);
    if (color.a <= 0.0) {
        discard;
    }
    return encode(color);
}

@fragment
fn fragment_difference(in: Varyings) -> @location(0) vec4<f32> {
    let color = shade(in);
    if (color.a <= 0.0) {
        discard;
    }
    let last = vec2<i32>(textureDimensions(backdrop)) - vec2<i32>(1);
    let below = textureLoad(backdrop, clamp(vec2<i32>(in.position.xy), vec2<i32>(0), last), 0);
    return encode(vec4<f32>(abs(below.rgb - color.rgb), color.a));
}
