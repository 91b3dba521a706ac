// The overlay's quads ("orvane-chrome"): anti-aliased rounded rectangles and outlines, images and
// tinted image masks, one instance per quad. Colours arrive as straight sRGB and leave premultiplied,
// converted to linear when the target stores sRGB. Glyphs are evaluated from their banded quadratic
// outlines (the glyph store in group 0).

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

// Which of a curve's two roots cross the ray, from the signs of its three points' offsets on the
// other axis: bit 0 for the first root, bit 8 for the second.
fn rootCode(a: f32, b: f32, c: f32) -> u32 {
    let shift = (bitcast<u32>(a) >> 31u) | ((bitcast<u32>(b) >> 30u) & 2u) | ((bitcast<u32>(c) >> 29u) & 4u);
    return (0x2E74u >> shift) & 0x0101u;
}

// The two crossing parameters of a quadratic's coordinate with zero, given a = p1 - 2 p2 + p3 and
// b = p1 - p2 on that axis; a nearly straight curve has one.
fn roots(a: f32, b: f32, p1: f32) -> vec2<f32> {
    if (abs(a) < 1.0 / 65536.0) {
        let t = p1 * 0.5 / b;
        return vec2<f32>(t, t);
    }
    let d = sqrt(max(b * b - a * p1, 0.0));
    return vec2<f32>((b - d) / a, (b + d) / a);
}

// Coverage and weight of the ray towards +x through the render point, over one horizontal band's
// curves (sorted by their largest x, so the walk stops at the first curve wholly behind the pixel).
// With `vertical` the axes are exchanged and the winding sign flips.
fn rayCoverage(r: vec2<f32>, ppem: f32, header: u32, location: u32, vertical: bool) -> vec2<f32> {
    let count = bands[header];
    let first = location + bands[header + 1u];
    var coverage = 0.0;
    var weight = 0.0;
    for (var i = 0u; i < count; i = i + 1u) {
        let texel = bands[first + i];
        var p1 = curves[texel].xy - r;
        var p2 = curves[texel].zw - r;
        var p3 = curves[texel + 1u].xy - r;
        if (vertical) {
            p1 = p1.yx;
            p2 = p2.yx;
            p3 = p3.yx;
        }
        if (max(max(p1.x, p2.x), p3.x) * ppem < -0.5) {
            break;
        }
        let code = rootCode(p1.y, p2.y, p3.y);
        if (code == 0u) {
            continue;
        }
        let a = p1 - 2.0 * p2 + p3;
        let b = p1 - p2;
        let t = roots(a.y, b.y, p1.y);
        let x1 = ((a.x * t.x - 2.0 * b.x) * t.x + p1.x) * ppem;
        let x2 = ((a.x * t.y - 2.0 * b.x) * t.y + p1.x) * ppem;
        let sign = select(1.0, -1.0, vertical);
        if ((code & 1u) != 0u) {
            coverage = coverage + sign * saturate(x1 + 0.5);
            weight = max(weight, saturate(1.0 - 2.0 * abs(x1)));
        }
        if (code > 1u) {
            coverage = coverage - sign * saturate(x2 + 0.5);
            weight = max(weight, saturate(1.0 - 2.0 * abs(x2)));
        }
    }
    return vec2<f32>(coverage, weight);
}

// Exact anti-aliased coverage of a glyph at em-space point `r`, from the crossings of a horizontal
// and a vertical ray with the outline's curves in the pixel's two bands.
fn glyphCoverage(r: vec2<f32>, emsPerPixel: vec2<f32>, bandTransform: vec4<f32>, data: vec4<u32>) -> f32 {
    let ppem = 1.0 / emsPerPixel;
    let location = data.y;
    let last = vec2<i32>(i32(data.z), i32(data.w));
    let band = clamp(vec2<i32>(trunc(r * bandTransform.xy + bandTransform.zw)), vec2<i32>(0), last);
    let horizontal = rayCoverage(r, ppem.x, location + 2u * u32(band.y), location, false);
    let vertical = rayCoverage(r, ppem.y, location + 2u * (data.w + 1u + u32(band.x)), location, true);
    let blended = abs(horizontal.x * horizontal.y + vertical.x * vertical.y) / max(horizontal.y + vertical.y, 1.0 / 65536.0);
    return saturate(max(blended, min(abs(horizontal.x), abs(vertical.x))));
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
