// Small functions several passes share. No bindings, so any pass may prepend it whatever it binds.

// Rec. 709 luminance of a linear colour.
fn luminance(x: vec3<f32>) -> f32 {
    return dot(x, vec3<f32>(0.2126, 0.7152, 0.0722));
}

// A hash of a 2D point to [0, 1), stable across frames for the same point.
fn hash12(q: vec2<f32>) -> f32 {
    var v = fract(vec3<f32>(q.x, q.y, q.x) * 0.1031);
    v += dot(v, v.yzx + 33.33);
    return fract((v.x + v.y) * v.z);
}
