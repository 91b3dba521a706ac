// The change test behind `UniformBlock` and small constructors for the uniform rows.
#include "src/scene/uniforms.h"

#include <algorithm>

namespace squelm {

Mat4 identity_matrix() {
    Mat4 m;
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

bool block_changed(std::span<const float> current, std::span<const float> uploaded, bool has_uploaded) {
    if (!has_uploaded) return true;
    // Not a byte comparison: NaN != NaN keeps a NaN-carrying block uploading every time.
    return !std::equal(current.begin(), current.end(), uploaded.begin(), uploaded.end(),
                       [](float a, float b) { return a == b; });
}

}  // namespace squelm
