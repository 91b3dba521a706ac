// The depth pick: one invocation copies the depth under the pointer into a small buffer the CPU
// reads back a few frames later.

@group(0) @binding(0) var depth: texture_depth_2d;
@group(0) @binding(1) var<uniform> pixel: vec4<u32>;  // x, y, 0, 0
@group(0) @binding(2) var<storage, read_write> result: array<f32, 4>;  // only [0] is written

@compute @workgroup_size(1)
fn main() {
    result[0] = textureLoad(depth, vec2<i32>(pixel.xy), 0);
}
