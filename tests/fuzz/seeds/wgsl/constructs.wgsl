// Fuzz seed: the statement and declaration forms the shipped shaders don't use.
enable f16;
requires readonly_and_readwrite_storage_textures;
diagnostic(off, derivative_uniformity);

alias Pair = vec2<f32>;
const kCount: u32 = 4u;
override gain: f32 = 1.5;
const_assert kCount > 2u;

struct Item {
    @size(16) value: f32,
    @align(16) pair: Pair,
}

@group(0) @binding(0) var<storage, read_write> items: array<Item>;
@group(1) @binding(2) var<uniform> scale: vec4<f32>;
var<workgroup> shared_sum: atomic<u32>;
var<private> seed: u32 = 7u;

fn helper(x: f32, @builtin(position) p: vec4<f32>) -> f32 {
    var total = 0.0;
    for (var i = 0u; i < kCount; i++) {
        if i == 2u { continue; } else if i > 3u { break; } else { total += x; }
    }
    loop {
        total *= 0.5;
        if total < 1.0 { break; }
        continuing {
            seed = seed * 1664525u + 1013904223u;
            break if seed == 0u;
        }
    }
    while total > 0.0 && !(x < -1.0) { total -= 1.0; }
    switch i32(x) {
        case 0, 1: { total = 2.0; }
        case default, 5 { }
    }
    let shifted = (seed << 2u) >> 1u ^ ~seed | seed & 3u;
    _ = shifted;
    return total * gain + f32(shifted % 7u) + scale.x;
}

@compute @workgroup_size(8, 8, 1)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let n = arrayLength(&items);
    if id.x < n {
        items[id.x].value = helper(items[id.x].pair.y, vec4(0.0));
        atomicAdd(&shared_sum, 1u);
    }
    workgroupBarrier();
}
