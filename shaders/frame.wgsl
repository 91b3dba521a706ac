// A scene slot's camera, clock and pointer, bound first by the blob pass and the temporal pass;
// prepended to both.

// C++ twin: squelm::Frame (src/scene/uniforms.h).
struct Frame {
    viewProjection: mat4x4<f32>,
    inverseViewProjection: mat4x4<f32>,
    view: mat4x4<f32>,
    projection: mat4x4<f32>,
    previousViewProjection: mat4x4<f32>,  // the previous frame's, without jitter
    camera: vec4<f32>,      // xyz eye, w tan(fov / 2)
    resolution: vec4<f32>,  // width, height, 1 / width, 1 / height
    time: vec4<f32>,        // elapsed, delta, frame counter, aspect
    pointer: vec4<f32>,     // xy smoothed pointer (NDC), zw motion
    jitter: vec4<f32>,      // xy jitter (NDC), z render scale, w pointer activity
};

@group(0) @binding(0) var<uniform> frame: Frame;
