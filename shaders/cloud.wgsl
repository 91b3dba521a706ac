// The blob: one full-screen triangle whose fragments sphere-trace a signed field built from the
// noise volume (a churning body, a pulled strand, both bent around the grab point), light the hit
// as translucent jelly and write linear HDR colour and the hit's depth. Tone mapping comes later.
// Appended to frame.wgsl, fullscreen.wgsl and helpers.wgsl.

// ---- uniform blocks (C++ twins: Look in src/scene/uniforms.h, Parameters in src/gpu/cloud) --------

// One value per row, in x.
struct Parameters {
    absorption: vec4<f32>,
    backlight: vec4<f32>,
    debug: vec4<f32>,
    coverage: vec4<f32>,
    creases: vec4<f32>,
    erosion: vec4<f32>,
    falloff: vec4<f32>,
    gloss: vec4<f32>,
    haze: vec4<f32>,
    intensity: vec4<f32>,
    radius: vec4<f32>,
    reflection: vec4<f32>,
    scale: vec4<f32>,
    scatter: vec4<f32>,
    sheets: vec4<f32>,
    speed: vec4<f32>,
    wrinkleScale: vec4<f32>,
    wrinkles: vec4<f32>,
    density: vec4<f32>,
    translucency: vec4<f32>,
};

struct Look {
    background: vec4<f32>,
    crust: vec4<f32>,
    glow: vec4<f32>,
    sheen: vec4<f32>,
    state: vec4<f32>,  // x growth, y palette seed
    grab: vec4<f32>,   // xyz grab point, w grab radius
    pull: vec4<f32>,   // xyz pull vector, w heat
    sound: vec4<f32>,  // x core glow swell, y glint lift, z churn time ahead, w breath; zero in silence
};

@group(0) @binding(1) var<uniform> parameters: Parameters;
@group(0) @binding(2) var<uniform> look: Look;
// r: perlin-worley (the base cloud), g: gradient fBm (the warp and the wrinkles).
@group(0) @binding(3) var noiseShape: texture_3d<f32>;
@group(0) @binding(4) var noiseSampler: sampler;
// r: Worley fBm (the erosion detail and the strand ripple).
@group(0) @binding(5) var noiseDetail: texture_3d<f32>;

const PI: f32 = 3.14159265358979;

// ---- camera rays and depth -----------------------------------------------------------------------

// World-space view ray through uv (origin top left).
fn cameraRay(uv: vec2<f32>) -> vec3<f32> {
    let ndc = vec2<f32>(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y);
    let w = frame.inverseViewProjection * vec4<f32>(ndc, 1.0, 1.0);
    return normalize(w.xyz / w.w - frame.camera.xyz);
}

fn pointerRay() -> vec3<f32> {
    return cameraRay(vec2<f32>(frame.pointer.x * 0.5 + 0.5, 0.5 - frame.pointer.y * 0.5));
}

fn depthOf(p: vec3<f32>) -> f32 {
    let k = frame.viewProjection * vec4<f32>(p, 1.0);
    return k.z / k.w;
}

// ---- small math ----------------------------------------------------------------------------------

fn rotate2(a: f32) -> mat2x2<f32> {
    let c = cos(a);
    let s = sin(a);
    return mat2x2<f32>(vec2<f32>(c, s), vec2<f32>(-s, c));
}

fn smoothMax(a: f32, b: f32, k: f32) -> f32 {
    let h = max(k - abs(a - b), 0.0) / k;
    return max(a, b) + h * h * k * 0.25;
}

fn pow4(x: f32) -> f32 {
    let x2 = x * x;
    return x2 * x2;
}

fn pow5(x: f32) -> f32 {
    return pow4(x) * x;
}

// ---- scene values derived from the uniforms ------------------------------------------------------

// Everything the field and the lighting need that depends on the uniforms alone. The field runs
// a few hundred times per pixel, so these are worked out once per pixel (`deriveScene`) instead
// of in every evaluation.
struct Scene {
    animTime: f32,
    seed: vec3<f32>,
    reach: f32,
    stretch: f32,
    boundRadius: f32,
    // The slow turn of the noise inside the blob, about Y then about X.
    spinY: mat2x2<f32>,
    spinX: mat2x2<f32>,
    warpShift: vec3<f32>,
    cloudShift: vec3<f32>,
    detailShift: vec3<f32>,
    // The grab deformation moves nothing while the pull is zero.
    deformed: bool,
    cappedPull: vec3<f32>,
    // Without a strand the soft union is the body itself (the body never comes near -10).
    strandPresence: f32,
    // Beyond this distance from the centre the field is negative: there is no jelly out there.
    solidRadius: f32,
    // Beyond this one the field is too far below zero for the march to stop on it.
    marchRadius: f32,
    glow: vec3<f32>,
    sheen: vec3<f32>,
    // The exponent factor of the core's glow falloff, -5 / reach^2.
    hazeFalloff: f32,
};

var<private> scene: Scene;

fn deriveScene() {
    let t = (frame.time.x + look.sound.z) * parameters.speed.x;
    scene.animTime = t;
    scene.seed = vec3<f32>(13.1, 7.7, 3.3) * look.state.y;
    scene.reach = mix(0.5, parameters.radius.x, look.state.x) * (1.0 + look.sound.w);
    scene.stretch = length(look.pull.xyz);
    scene.boundRadius = scene.reach + 0.05 + scene.stretch;
    scene.spinY = rotate2(0.07 * t);
    scene.spinX = rotate2(0.03 * t);
    scene.warpShift = scene.seed + vec3<f32>(0.0, 0.01 * t, 0.0);
    scene.cloudShift = scene.seed + vec3<f32>(0.004 * t, 0.0, 0.0);
    scene.detailShift = scene.seed - vec3<f32>(0.0, 0.01 * t, 0.0);
    let r = look.grab.w;
    scene.deformed = r > 0.0 && any(look.pull.xyz != vec3<f32>(0.0));
    scene.cappedPull = look.pull.xyz * min(1.0, 0.35 * r / max(scene.stretch, 1e-4));
    scene.strandPresence = smoothstep(0.03, 0.3, scene.stretch) * select(0.0, 1.0, look.grab.w >= 1e-4);
    // The volume holds 0..1, so the noise terms of the body are bounded (the densest base lies at a
    // cloud value of 0, 0.5 or 1) and the radial falloff outweighs them beyond some radius; the
    // grab moves the body by at most 0.35 r plus 5 % of the pull. The strand is not bounded so.
    let sheets = parameters.sheets.x;
    let densest = max(max(mix(0.5, 0.75, sheets), 1.0 - sheets), 0.0) - parameters.coverage.x
        + max(-parameters.erosion.x, 0.0) + 0.01;
    scene.solidRadius = 1e30;
    scene.marchRadius = scene.boundRadius;
    if (parameters.falloff.x > 0.0 && scene.strandPresence <= 0.0) {
        let moved = select(0.0, 0.35 * r + 0.05 * scene.stretch, scene.deformed);
        scene.solidRadius = scene.reach * max(0.5 + densest / parameters.falloff.x, 0.0) + moved;
        // The march stops where the field is above -0.0027 t (the hit tolerance through the 0.26
        // factor); 0.03 covers t up to 11, beyond any ray through the bound.
        let marched = scene.reach * max(0.5 + (densest + 0.03) / parameters.falloff.x, 0.0) + moved;
        scene.marchRadius = min(marched, scene.boundRadius);
    }
    scene.glow = balanced(look.glow.rgb);
    scene.hazeFalloff = -5.0 / (scene.reach * scene.reach);
    scene.sheen = balanced(look.sheen.rgb) * 2.2;
}

// Filtered, repeating lookups only: the inner loops never evaluate noise themselves.
fn shapeAt(q: vec3<f32>) -> vec2<f32> {
    return textureSampleLevel(noiseShape, noiseSampler, q, 0.0).rg;
}

fn detailAt(q: vec3<f32>) -> f32 {
    return textureSampleLevel(noiseDetail, noiseSampler, q, 0.0).r;
}

// ---- grab deformation ----------------------------------------------------------------------------

fn touched(p: vec3<f32>) -> vec3<f32> {
    if (!scene.deformed) {
        return p;
    }
    let r = look.grab.w;
    let rel = p - look.grab.xyz;
    let falloff = clamp(1.0 - dot(rel, rel) / (r * r), 0.0, 1.0);
    // The grabbed patch follows the pull by at most 0.35 r; the whole blob by 5 %.
    return p - (scene.cappedPull * (falloff * falloff * falloff) + look.pull.xyz * 0.05);
}

// ---- field ---------------------------------------------------------------------------------------

// The churning noise body; positive inside.
fn body(p: vec3<f32>) -> f32 {
    let scale = parameters.scale.x;
    let q = touched(p);
    let turned = scene.spinY * q.xz;
    let tilted = scene.spinX * vec2<f32>(q.y, turned.y);
    let local = vec3<f32>(turned.x, tilted.x, tilted.y);
    let warpSample = shapeAt(local * scale * 0.1 + scene.warpShift);
    let warp = vec2<f32>(warpSample.g, warpSample.r) - 0.5;
    let warped = local + vec3<f32>(warp.x, warp.y, warp.x - warp.y) * 0.6;
    let cloud = shapeAt(warped * scale * 0.15 + scene.cloudShift).r;
    let ridged = 1.0 - abs(2.0 * cloud - 1.0);
    let base = mix(cloud, 0.75 * ridged, parameters.sheets.x);
    let detail = detailAt(warped * scale * 0.5 + scene.detailShift);
    return base - parameters.coverage.x - (1.0 - detail) * parameters.erosion.x
        + (0.5 - length(q) / scene.reach) * parameters.falloff.x;
}

// The tapered tube from the grab point to the pulled point (only called while it is present).
fn strand(p: vec3<f32>) -> f32 {
    let pulled = scene.stretch;
    let axis = look.pull.xyz;
    let along = clamp(dot(p - look.grab.xyz, axis) / dot(axis, axis), 0.0, 1.0);
    let dist = length(p - look.grab.xyz - axis * along);
    let thinning = 1.0 / sqrt(1.0 + 1.6 * pulled);
    let neck = 1.0 - 0.55 * sin(along * PI) * clamp(pulled, 0.0, 1.0);
    let radius = mix(0.08, 0.1, along) * thinning * neck * scene.strandPresence;
    let ripple = detailAt((p - axis * along) * parameters.scale.x * 0.35 + scene.seed) - 0.5;
    return (radius - dist) * 3.85 + ripple * 0.25;
}

// Soft union of body and strand, positive inside.
fn field(p: vec3<f32>) -> f32 {
    if (scene.strandPresence <= 0.0) {
        return body(p);
    }
    return smoothMax(body(p), strand(p), 0.6);
}

// Marching distance from a field value at p: conservative on the field, clipped to the bounding
// sphere; negative inside.
fn distanceFrom(value: f32, p: vec3<f32>) -> f32 {
    return max(-value * 0.26, length(p) - scene.boundRadius);
}

fn map(p: vec3<f32>) -> f32 {
    return distanceFrom(field(p), p);
}

// Whether x lies outside the sphere beyond which the field is negative and d leads further out.
fn leftSolid(x: vec3<f32>, d: vec3<f32>) -> bool {
    return dot(x, x) > scene.solidRadius * scene.solidRadius && dot(x, d) >= 0.0;
}

fn normalAt(p: vec3<f32>) -> vec3<f32> {
    let e = 0.003;
    let k0 = vec3<f32>(1.0, -1.0, -1.0);
    let k1 = vec3<f32>(-1.0, -1.0, 1.0);
    let k2 = vec3<f32>(-1.0, 1.0, -1.0);
    let k3 = vec3<f32>(1.0, 1.0, 1.0);
    return normalize(k0 * map(p + e * k0) + k1 * map(p + e * k1) + k2 * map(p + e * k2) + k3 * map(p + e * k3));
}

// The glowing core: the point of the pointer ray nearest the origin, scaled by pointer activity and
// kept within half the reach.
fn corePosition() -> vec3<f32> {
    let o = frame.camera.xyz;
    let dir = pointerRay();
    let nearest = o + dir * dot(-o, dir);
    let offset = nearest * frame.jitter.w;
    return offset * min(1.0, 0.5 * scene.reach / max(length(offset), 1e-4));
}

// ---- surface lighting ----------------------------------------------------------------------------

const KEY_LIGHT: vec3<f32> = vec3<f32>(-0.5, 0.75, 0.45);
const STRIP_LIGHT: vec3<f32> = vec3<f32>(0.85, 0.2, 0.4);

// Renormalised to luminance 0.22: palettes differ in hue, not in brightness.
fn balanced(x: vec3<f32>) -> vec3<f32> {
    return x * 0.22 / max(luminance(x), 0.02);
}

// The back light follows the camera: behind the blob, a little left of and above the view ray.
fn backDirection(dir: vec3<f32>) -> vec3<f32> {
    let right = vec3<f32>(frame.view[0].x, frame.view[1].x, frame.view[2].x);
    let up = vec3<f32>(frame.view[0].y, frame.view[1].y, frame.view[2].y);
    return normalize(dir - 0.7 * right + 0.55 * up);
}

fn wrapDiffuse(x: f32, w: f32) -> f32 {
    return clamp((x + w) / ((1.0 + w) * (1.0 + w)), 0.0, 1.0);
}

// How much jelly lies along d from p (up to 0.864): quadratically spaced samples, each weighted by
// the length of its segment.
fn thickness(p: vec3<f32>, d: vec3<f32>) -> f32 {
    var sum = 0.0;
    for (var i = 1; i <= 6; i++) {
        let fi = f32(i);
        let x = p + d * 0.024 * fi * fi;
        // Once outside the jelly's sphere and heading away, the rest adds nothing.
        if (leftSolid(x, d)) {
            break;
        }
        sum += clamp(field(x) * 20.0, 0.0, 1.0) * 0.024 * (2.0 * fi - 1.0);
    }
    return sum;
}

// GGX with Schlick Fresnel and height-correlated Smith visibility, f0 = 0.04.
fn ggx(l: vec3<f32>, v: vec3<f32>, n: vec3<f32>) -> f32 {
    let f0 = 0.04;
    let roughness = parameters.gloss.x;
    let alpha = max(roughness * roughness, 0.002);
    let alpha2 = alpha * alpha;
    let h = normalize(l + v);
    let nl = clamp(dot(n, l), 0.0, 1.0);
    let nv = clamp(dot(n, v), 0.0, 1.0) + 1e-4;
    let nh = clamp(dot(n, h), 0.0, 1.0);
    let vh = clamp(dot(v, h), 0.0, 1.0);
    let fresnel = f0 + (1.0 - f0) * pow5(1.0 - vh);
    let denominator = nh * nh * (alpha2 - 1.0) + 1.0;
    let distribution = alpha2 / (PI * denominator * denominator);
    let visibility = 0.5 / max(nl * sqrt(alpha2 + (1.0 - alpha2) * nv * nv)
        + nv * sqrt(alpha2 + (1.0 - alpha2) * nl * nl), 1e-6);
    return fresnel * visibility * distribution * nl;
}

// The studio environment seen in direction r: a key highlight, a strip highlight and a dim fill.
fn studio(r: vec3<f32>) -> vec3<f32> {
    let key = pow(clamp(dot(r, normalize(KEY_LIGHT)), 0.0, 1.0), 120.0);
    let strip = pow(clamp(dot(r, normalize(STRIP_LIGHT)), 0.0, 1.0), 200.0);
    return scene.sheen * (4.0 * key + 3.0 * strip) + look.crust.rgb * 0.15;
}

// Ridges where the wrinkle noise crosses its middle.
fn crumple(p: vec3<f32>) -> f32 {
    let t = scene.animTime;
    let seed = scene.seed;
    let a1 = shapeAt(p * parameters.wrinkleScale.x * 0.12 + seed + 0.004 * t).g;
    let a2 = shapeAt(p * parameters.wrinkleScale.x * 0.3 + seed * 1.7 - 0.006 * t).g;
    return (1.0 - abs(2.0 * a1 - 1.0)) * 0.7 + (1.0 - abs(2.0 * a2 - 1.0)) * 0.3;
}

struct Wrinkled {
    normal: vec3<f32>,
    ridge: f32,
};

fn wrinkled(p: vec3<f32>, n: vec3<f32>) -> Wrinkled {
    let e = 0.012 / parameters.wrinkleScale.x;
    let c0 = crumple(p);
    let g = vec3<f32>(
        crumple(p + vec3<f32>(e, 0.0, 0.0)) - c0,
        crumple(p + vec3<f32>(0.0, e, 0.0)) - c0,
        crumple(p + vec3<f32>(0.0, 0.0, e)) - c0) / e;
    let tangent = g - n * dot(g, n);
    return Wrinkled(normalize(n - tangent * parameters.wrinkles.x * 0.04), c0);
}

// Light scattered inside the jelly along the refracted ray: from the core and from the back light.
fn interior(p: vec3<f32>, dir: vec3<f32>, n: vec3<f32>, core: vec3<f32>, back: vec3<f32>) -> vec3<f32> {
    let bent = refract(dir, n, 0.75);
    // Total internal reflection yields zero: keep the view ray then.
    var ray = dir;
    if (any(bent != vec3<f32>(0.0))) {
        ray = normalize(bent);
    }
    let glow = scene.glow;
    let sheen = scene.sheen;
    let tint = 1.0 - glow * 0.55;
    let extinction = parameters.density.x * tint;
    let absorb = parameters.absorption.x * 0.6 * tint;
    let r = scene.reach;
    var transmittance = vec3<f32>(1.0);
    var light = vec3<f32>(0.0);
    var s = 0.008;
    for (var i = 0; i < 16; i++) {
        let q = p + ray * s;
        // Outside the jelly's sphere and heading away: no density, nothing more to add.
        if (leftSolid(q, ray)) {
            break;
        }
        let size = 0.012 + 0.18 * s;
        let value = field(q);
        let dens = clamp(value * 6.0, 0.0, 1.0);
        let depth = max(-distanceFrom(value, q), 0.0);
        let toCore = core - q;
        let coreLight = parameters.intensity.x * (1.0 + look.sound.x) / (1.0 + 4.0 * dot(toCore, toCore) / (r * r));
        let fromCore = exp(-absorb * depth * 2.0) * coreLight * parameters.scatter.x * glow;
        let fromBack = exp(-absorb * depth) * parameters.backlight.x
            * mix(glow, sheen * 0.6, vec3<f32>(exp(-30.0 * depth)))
            * (0.5 + 0.5 * clamp(dot(ray, back), 0.0, 1.0));
        light += transmittance * dens * size * extinction * (fromCore + fromBack) * 0.35;
        transmittance *= exp(-extinction * dens * size);
        s += size;
    }
    return light;
}

// The lit colour of the surface hit at p; dir is the view ray.
fn surfaceColor(p: vec3<f32>, dir: vec3<f32>, core: vec3<f32>) -> vec3<f32> {
    let viewDir = -dir;
    let glow = scene.glow;
    let sheen = scene.sheen;
    let crust = look.crust.rgb;
    let back = backDirection(dir);
    let mirroredBack = back * vec3<f32>(-1.0, 1.0, -1.0);
    let key = normalize(KEY_LIGHT);
    let r = scene.reach;

    // Normals: the surface's, the wrinkled one, and the way to the core.
    let geometric = normalAt(p);
    let bentNormal = wrinkled(p, geometric);
    let normal = bentNormal.normal;
    let ridge = bentNormal.ridge;
    let toCore = core - p;
    let coreDistance = length(toCore);
    let coreDir = toCore / max(coreDistance, 1e-4);

    // Heat: the hot spot around the pulled point.
    let fromPulled = p - (look.grab.xyz + look.pull.xyz);
    let heat = exp(-dot(fromPulled, fromPulled) / (look.grab.w * look.grab.w * 1.5 + 1e-4)) * look.pull.w;

    // Thickness: inward, toward the core and toward the back light; glow-coloured light passes
    // more easily.
    let thN = thickness(p, -geometric);
    let thC = thickness(p, coreDir);
    let thB = thickness(p, back);
    let sigma = parameters.absorption.x * (1.0 - glow * 0.55);
    let coreLight = parameters.intensity.x * (1.0 + look.sound.x) / (1.0 + 4.0 * coreDistance * coreDistance / (r * r));

    // Sub-surface: light from the core and through from behind.
    let coreT = exp(-sigma * thC * 1.4);
    let backT = exp(-sigma * thB) * (0.4 + 0.6 * wrapDiffuse(dot(-geometric, back), 0.5));
    let hot = mix(glow, sheen * 0.7, backT * backT);
    let subsurface = glow * parameters.scatter.x * coreT * coreLight * wrapDiffuse(dot(normal, coreDir), 0.8)
        + hot * backT * parameters.backlight.x;

    // Rim and creases.
    let rimFacing = 1.0 - clamp(dot(geometric, viewDir), 0.0, 1.0);
    let creaseFacing = 1.0 - clamp(dot(normal, viewDir), 0.0, 1.0);
    let rim = pow4(rimFacing) * clamp(0.3 + dot(geometric, back), 0.0, 1.0)
        + pow4(creaseFacing) * creaseFacing * creaseFacing * parameters.creases.x;
    let edgeGlow = mix(glow, sheen, vec3<f32>(0.5)) * rim * (0.4 * coreLight + 0.6 * parameters.backlight.x);

    // Transmission, Fresnel, occlusion.
    let transmission = exp(-sigma * thN);
    let nv = clamp(dot(normal, viewDir), 0.0, 1.0);
    let fresnel = pow5(1.0 - nv);
    let above = p + geometric * 0.12;
    var occlusion = 1.0;
    if (dot(above, above) <= scene.solidRadius * scene.solidRadius) {
        occlusion = clamp(1.0 - clamp(field(above) * 3.0, 0.0, 1.0) * 0.7, 0.0, 1.0);
    }

    // Crust, highlights and the studio reflection.
    let diffuse = crust * (0.12 + 0.9 * wrapDiffuse(dot(normal, key), 0.4)) * occlusion * mix(0.55, 1.3, ridge);
    let specular = (ggx(key, viewDir, normal) * 1.5 + ggx(mirroredBack, viewDir, normal) * 0.8) * sheen
        * (1.0 + look.sound.y);
    let environment = studio(reflect(dir, normal)) * (0.04 + 0.96 * fresnel) * occlusion * parameters.reflection.x;

    // Interior: the light inside, brightened where the jelly is pulled hot.
    let energy = 1.0 + 0.8 * heat;
    let inside = interior(p, dir, normal, core, back);
    return diffuse * (1.0 - 0.4 * parameters.translucency.x)
        + inside * parameters.translucency.x * (1.0 - fresnel) * energy
        + (subsurface * mix(0.6, 1.25, ridge) + edgeGlow) * energy
        + specular + environment + hot * transmission * heat * 1.2;
}

// ---- haze in closed form --------------------------------------------------------------------------

// Within 1.5e-7 (Abramowitz and Stegun 7.1.26).
fn erf(x: f32) -> f32 {
    let a = abs(x);
    let k = 1.0 / (1.0 + 0.3275911 * a);
    let poly = k * (0.254829592 + k * (-0.284496736 + k * (1.421413741 + k * (-1.453152027 + k * 1.061405429))));
    return sign(x) * (1.0 - poly * exp(-a * a));
}

// What the march would collect of the core's glow falloff, exp(-5 |p - core|^2 / reach^2), along the
// ray from t0 to t1 where it does not march: the falloff is a Gaussian in t, so its integral is a
// difference of two erf values.
fn hazeBetween(o: vec3<f32>, dir: vec3<f32>, core: vec3<f32>, t0: f32, t1: f32) -> f32 {
    if (t1 <= t0) {
        return 0.0;
    }
    let k = 5.0 / (scene.reach * scene.reach);
    let w = o - core;
    let b = dot(w, dir);
    let m = max(dot(w, w) - b * b, 0.0);
    let sk = sqrt(k);
    return exp(-k * m) * 0.886226925 / sk * (erf(sk * (t1 + b)) - erf(sk * (t0 + b)));
}

// ---- fragment stage ------------------------------------------------------------------------------

struct FragmentOutput {
    @location(0) color: vec4<f32>,
    @builtin(frag_depth) depth: f32,
};

@fragment
fn fs(pixel: FullscreenVertex) -> FragmentOutput {
    let uv = pixel.uv;
    let dir = cameraRay(uv);
    let o = frame.camera.xyz;
    deriveScene();

    // Bounding sphere.
    let bound = scene.boundRadius;
    let b = dot(o, dir);
    let g = dot(o, o) - bound * bound;
    let h = b * b - g;

    // Background: a soft vignette behind everything; rays that miss the sphere end here.
    let centred = uv - 0.5;
    var color = look.background.rgb * (0.9 - 1.4 * dot(centred, centred));
    var out: FragmentOutput;
    out.color = vec4<f32>(color, 1.0);
    out.depth = 1.0;
    if (h < 0.0) {
        return out;
    }
    let root = sqrt(h);
    let near = -b - root;
    let far = -b + root;
    if (far < 0.0) {
        return out;
    }

    // Dither: a dithered start removes banding; the temporal pass averages the dither away.
    let jitter = hash12(pixel.position.xy + fract(frame.time.z * 0.618) * 97.0);
    let stepScale = 0.75 / (1.0 + 0.3 * scene.stretch);
    let core = corePosition();
    // The core's glow falloff summed along the ray (marched steps and, in closed form, the
    // stretches not marched), tinted once at the end.
    var haze = 0.0;

    // Sphere trace, collecting the core's glow on the way. Only the inner sphere where the
    // field can reach the surface is marched; the rest of the bound holds nothing but haze.
    var hit = false;
    var p = o;
    var t = max(near, 0.0);
    let marchRadius = scene.marchRadius;
    let hm = b * b - (dot(o, o) - marchRadius * marchRadius);
    if (hm >= 0.0 && -b + sqrt(hm) >= 0.0) {
        let marchNear = max(-b - sqrt(hm), 0.0);
        let marchFar = -b + sqrt(hm);
        haze += hazeBetween(o, dir, core, t, marchNear);
        t = marchNear + jitter * 0.008;
        for (var i = 0; i < 160; i++) {
            p = o + dir * t;
            let d = map(p);
            if (d < 0.0007 * max(t, 1.0)) {
                hit = true;
                break;
            }
            let advance = max(d * stepScale, 0.004);
            let fromCore = p - core;
            haze += exp(scene.hazeFalloff * dot(fromCore, fromCore)) * advance;
            t += advance;
            if (t > marchFar) {
                break;
            }
        }
    }
    if (!hit) {
        haze += hazeBetween(o, dir, core, t, far);
    }

    // Shading: the lit surface and its depth, then the haze over everything the ray crossed.
    if (hit) {
        color = surfaceColor(p, dir, core);
        out.depth = depthOf(p);
    }
    color += scene.glow * haze * parameters.haze.x * parameters.intensity.x * (1.0 + look.sound.x) * 0.25;
    out.color = vec4<f32>(color, 1.0);
    return out;
}
